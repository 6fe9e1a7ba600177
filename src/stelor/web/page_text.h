// The page itself: one HTML page and its little script (no framework). The script fetches the
// state every few seconds and the pictures with the token, which it asks for once (kept in the
// browser's local storage) when the server wants one.
#pragma once

namespace stelor::web {

// The HTML page (UTF-8).
const char* page_html();

// The page's script: the state and the pictures every 3 seconds.
const char* page_script();

} // namespace stelor::web
