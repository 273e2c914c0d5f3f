// Shared record helpers of the data API: school-scoped look-ups (an object of
// another school is never found), the wire form of assessments, papers and
// unassigned papers, rosters, gradebook writes and page uploads.
#pragma once

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace gw::demo {

using json = nlohmann::json;
struct World;
struct Call;

// A record of the caller's school, or 404 for anything else.
json& school_record(Call& call, const std::string& kind, const std::string& id, const std::string& what);

json assessment_out(Call& call, const json& assessment);
json submission_out(Call& call, const json& submission);
json unassigned_out(Call& call, const json& paper);

// The pupils of an assessment's class, by last then first name.
std::vector<json*> roster(World& world, const json& assessment);
json* score_record(World& world, const std::string& assessment_id, const std::string& student_id);
void write_score(World& world, const std::string& assessment_id, const std::string& student_id, json marks,
                 json comment);

// Pages in upload form (`{url}` of a sample page or `{data, contentType}`)
// stored as `{id, path, order}` records numbered from `first_order`; throws a
// field error for anything else.
json take_images(Call& call, const json& images, int first_order);
void delete_image_files(World& world, const json& images);

void mark_insights_stale(World& world, const std::string& assessment_id);

// Whether a paper's status means the marker is working on it or will soon.
bool is_active(const std::string& status);

}  // namespace gw::demo
