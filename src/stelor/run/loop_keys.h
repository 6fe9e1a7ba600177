// The keys of the frame loop: one key per frame.
#pragma once

namespace stelor::run {

struct Run;

// Handles one waiting key, if any: the quit dialog (ESC, then y or Y ends the run with
// QuitBehaviour 1), Ctrl-U and Ctrl-R (suspend, resume), and while suspended b/B, c/C (video
// brightness and contrast +2/-2), t/T (recognition threshold divided/multiplied by 1.05) and o/O
// (the starting values).
void loop_key_step(Run& r);

// The quit dialog's part of a key: ESC opens it; while it is open, y or Y ends the run
// (QuitBehaviour 1) and any other key closes it. True when the key was the dialog's.
bool quit_dialog_key(Run& r, int key);

} // namespace stelor::run
