// Reading whose paper a page is: the sample papers are recognised from the
// page image and their printed name (or a work group's names) is matched
// against the assessment's rosters.
#pragma once

#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "demo-server/papers.h"

namespace gw::demo {

using json = nlohmann::json;
struct Call;

// A pupil on any copy of the assessment with that full name, ignoring case.
json* pupil_named(Call& call, const json& assessment, const std::string& name);
// The identify answer `{studentId, confidence, extractedName, extractedCode,
// proposedMembers?}` for what recognition found; nobody unless it is a first page.
json identify_answer(Call& call, const json& assessment, const std::optional<Recognised>& found);
// Recognises the first of a record's stored pages.
std::optional<Recognised> recognise_stored(Call& call, const json& images);

}  // namespace gw::demo
