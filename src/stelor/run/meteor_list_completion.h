// The start of a night completes its meteor list: a run killed after a meteor's data file was
// written but before its row reached meteors.csv left the meteor out of the list.
#pragma once

#include "common/core/message_sink.h"

namespace stelor::run {

// Adds to `folder`'s meteors.csv a row for each meteor whose data file (".inf") the list lacks,
// built from the data file as stelor-export builds it without a log (the values only the log
// lines hold stay empty; the number is that of a "me%03i.inf" name, else the meteor's place among
// the data files in time order). Every row already there stays as written; the list is rewritten
// through a temporary file and a rename, and each addition is logged. A failure is logged.
void complete_meteor_list(const char* folder, core::MessageSink& out);

} // namespace stelor::run
