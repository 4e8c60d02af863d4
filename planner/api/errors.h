#pragma once

// Stores a copy of `text` as the process-wide last error of the C interface,
// replacing the text stored before. `text` may point into the stored text.
void vesko_set_last_error_message(const char* text);
