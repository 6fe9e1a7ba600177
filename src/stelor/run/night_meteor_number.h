// The meteor numbers of a night go on across the runs of the night: a run started again in the
// night's folder numbers its meteors after the highest number an earlier run left there, so that
// its files ("me%03i.*" with FileNameRule 1) and its rows of meteors.csv never repeat a number.
#pragma once

namespace stelor::run {

// The highest meteor number held in `folder` (a path ending in "/", or empty for the working
// directory): the `number` column of its meteors.csv and the digits of its "me<digits>*.inf" and
// "me<digits>*.bmp" names. 0 when there is none or the folder cannot be read.
int highest_meteor_number(const char* folder);

} // namespace stelor::run
