#pragma once

namespace vesko {

// The planner's version text, "Vesko v0.0.1": a static text, the same
// pointer on every call, never freed.
const char* vesko_version_string();

}  // namespace vesko
