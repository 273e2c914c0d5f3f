// Pupils' papers (submission records) as the data routes find and make
// them: a paper of the caller's school, the copies of an assessment, a pupil's
// work group and the paper they already have, a fresh draft paper and the
// numbering of its pages.
#pragma once

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace gw::demo {

using json = nlohmann::json;
struct Call;

// Marks and percentages are kept to two decimals.
double round2(double v);

// A paper of the caller's school, or 404.
json& paper(Call& call, const std::string& id);
// The answer `{submission}` the paper routes give.
json paper_answer(Call& call, const json& s);

// Every copy of an assessment (one per class) in the caller's school; just
// the assessment itself when it has no copies.
std::vector<json*> copies(Call& call, const json& assessment);
json* group_of(Call& call, const std::string& assessment_id, const std::string& student_id);
// The paper a pupil (or their work group) already has on an assessment.
json* existing_paper(Call& call, const json& assessment, const std::string& student_id);
// The pupil, when they are in the assessment's class of the caller's school.
json* pupil_of(Call& call, const json& assessment, const std::string& student_id);

// A draft paper of scanned pages, not yet stored.
json new_paper(Call& call, const json& assessment, const std::string& student_id, const json& group_id, json images);
// The order number the next added page gets.
int next_order(const json& s);
// Refuses changes to the pages while the marker works on the paper.
void require_not_marking(const json& s);

}  // namespace gw::demo
