#include "demo-server/model.h"

#include <algorithm>

#include "demo-server/images.h"
#include "demo-server/papers.h"
#include "demo-server/world.h"

namespace gw::demo {

json& school_record(Call& call, const std::string& kind, const std::string& id, const std::string& what) {
  json* record = call.world.store->find(kind, id);
  if (!record || record->value("schoolId", "") != call.school_id) throw not_found(what);
  return *record;
}

json assessment_out(Call& call, const json& assessment) {
  json out = assessment;
  out.erase("schoolId");
  out["organizationId"] = assessment["schoolId"];
  json classes = json::array();
  std::vector<const json*> copies;
  if (assessment["groupId"].is_string()) {
    for (json* other : call.world.store->where("assessment", "groupId", assessment["groupId"])) {
      if ((*other)["schoolId"] == assessment["schoolId"]) copies.push_back(other);
    }
  } else {
    copies.push_back(&assessment);
  }
  for (const json* copy : copies) {
    json* cls = call.world.store->find("class", (*copy)["classId"].get<std::string>());
    classes.push_back({{"assessmentId", (*copy)["id"]},
                       {"classId", (*copy)["classId"]},
                       {"className", cls ? (*cls)["name"] : json("")}});
  }
  std::sort(classes.begin(), classes.end(), [](const json& a, const json& b) {
    return a["className"].get<std::string>() < b["className"].get<std::string>();
  });
  out["classes"] = classes;
  if (out["expectedPaper"].is_object()) out["expectedPaper"].erase("madeFrom");
  if (out["markingGuide"].is_object()) {
    json guide = out["markingGuide"];
    guide["url"] = call.origin() + guide["path"].get<std::string>();
    guide.erase("path");
    out["markingGuide"] = guide;
  }
  return out;
}

namespace {

json images_out(Call& call, const json& images) {
  json out = json::array();
  for (const auto& image : images) {
    out.push_back(
        {{"id", image["id"]}, {"url", call.origin() + image["path"].get<std::string>()}, {"order", image["order"]}});
  }
  std::sort(out.begin(), out.end(),
            [](const json& a, const json& b) { return a["order"].get<int>() < b["order"].get<int>(); });
  return out;
}

}  // namespace

json submission_out(Call& call, const json& submission) {
  json out = submission;
  out.erase("schoolId");
  out.erase("queuedAt");
  out.erase("runId");
  out["images"] = images_out(call, submission.value("images", json::array()));
  return out;
}

json unassigned_out(Call& call, const json& paper) {
  json out = paper;
  out.erase("schoolId");
  out["images"] = images_out(call, paper.value("images", json::array()));
  return out;
}

std::vector<json*> roster(World& world, const json& assessment) {
  auto pupils = world.store->where("student", "classId", assessment["classId"]);
  std::sort(pupils.begin(), pupils.end(), [](const json* a, const json* b) {
    return std::tie((*a)["lastName"].get_ref<const std::string&>(), (*a)["firstName"].get_ref<const std::string&>()) <
           std::tie((*b)["lastName"].get_ref<const std::string&>(), (*b)["firstName"].get_ref<const std::string&>());
  });
  return pupils;
}

json* score_record(World& world, const std::string& assessment_id, const std::string& student_id) {
  return world.store->find("score", assessment_id + ":" + student_id);
}

void write_score(World& world, const std::string& assessment_id, const std::string& student_id, json marks,
                 json comment) {
  world.store->put("score", {{"id", assessment_id + ":" + student_id},
                             {"assessmentId", assessment_id},
                             {"studentId", student_id},
                             {"marks", std::move(marks)},
                             {"comment", std::move(comment)},
                             {"updatedAt", now_iso()}});
}

json take_images(Call& call, const json& images, int first_order) {
  if (!images.is_array() || images.empty()) throw invalid({{"images", "Add at least one page."}});
  if (images.size() > 200) throw invalid({{"images", "Send at most 200 pages at a time."}});
  json out = json::array();
  int order = first_order;
  std::vector<std::string> saved;
  auto reject = [&](const std::string& message) {
    for (const auto& name : saved) call.world.files->remove(name);
    throw invalid({{"images", message}});
  };
  for (const auto& image : images) {
    if (!image.is_object()) reject("Each page must be an object with `url`, or `data` and `contentType`.");
    std::string path;
    if (image.contains("url")) {
      // Only the server's own sample pages are taken by address; the server
      // never fetches pages from elsewhere.
      if (!image["url"].is_string()) reject("A page's `url` must be text.");
      auto found = call.world.papers->recognise_url(image["url"].get<std::string>());
      if (!found) reject("Only the demo's sample pages can be sent by address; upload other pages as images.");
      path = sample_page_path(found->paper->name, found->page);
    } else {
      if (!image.value("data", json()).is_string()) reject("A page needs `data` as a data URL.");
      auto file = parse_data_url(image["data"].get<std::string>());
      if (!file) reject("A page's `data` must be a base64 data URL.");
      if (file->content_type.rfind("image/", 0) != 0) reject("Pages must be images (JPEG, PNG or WebP).");
      auto name = call.world.files->save(*file, "img");
      if (!name) reject("Pages must be images (JPEG, PNG or WebP).");
      saved.push_back(*name);
      path = file_url_path(*name);
    }
    out.push_back({{"id", Store::new_id("img")}, {"path", path}, {"order", order++}});
  }
  return out;
}

void delete_image_files(World& world, const json& images) {
  for (const auto& image : images) {
    std::string path = image.value("path", "");
    if (path.rfind("/files/", 0) == 0) world.files->remove(path.substr(7));
  }
}

void mark_insights_stale(World& world, const std::string& assessment_id) {
  json* insight = world.store->find("insight", assessment_id);
  if (insight && !(*insight)["stale"].get<bool>()) {
    (*insight)["stale"] = true;
    world.store->put("insight", *insight);
  }
}

bool is_active(const std::string& status) { return status == "grading" || status == "waiting"; }

}  // namespace gw::demo
