// casework: the one header a suite includes: TC(), every check, contexts and sections, skip(),
// shared fixtures and the process entries.
#pragma once

#include "casework/detail/language.hpp"

#if CASEWORK_LANGUAGE_SUPPORTED

#include "casework/case.hpp"
#include "casework/checks.hpp"
#include "casework/define.hpp"
#include "casework/entry.hpp"
#include "casework/render.hpp"
#include "casework/scope.hpp"
#include "casework/shared.hpp"
#include "casework/skip.hpp"

#endif
