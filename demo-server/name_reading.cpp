#include "demo-server/name_reading.h"

#include <algorithm>
#include <cmath>
#include <fstream>

#include "base/text.h"
#include "demo-server/images.h"
#include "demo-server/model.h"
#include "demo-server/submission_records.h"
#include "demo-server/validate.h"
#include "demo-server/world.h"

namespace gw::demo {

namespace {

json no_student() { return {{"studentId", nullptr}, {"confidence", 0}, {"extractedName", ""}, {"extractedCode", ""}}; }

std::optional<Recognised> recognise_upload(Call& call, const json& image, const json& focus) {
  if (!image.is_object()) throw invalid({{"image", "Send the page as `{url}` or `{data, contentType}`."}});
  if (image.contains("url")) {
    if (!image["url"].is_string()) throw invalid({{"image", "A page's `url` must be text."}});
    return call.world.papers->recognise_url(image["url"].get<std::string>());
  }
  if (!image.value("data", json()).is_string())
    throw invalid({{"image", "Send the page as `{url}` or `{data, contentType}`."}});
  auto file = parse_data_url(image["data"].get<std::string>());
  if (!file) throw invalid({{"image", "A page's `data` must be a base64 data URL."}});
  auto grey = decode_jpeg_grey(file->bytes);
  if (!grey) return std::nullopt;  // not a picture the reader can use: nobody
  std::optional<Grey> focus_grey;
  if (focus.is_object() && focus.value("data", json()).is_string()) {
    if (auto crop_file = parse_data_url(focus["data"].get<std::string>()))
      focus_grey = decode_jpeg_grey(crop_file->bytes);
  }
  // Recognition draws pages; it must not hold the store lock meanwhile.
  return call.world.papers->recognise(*grey, focus_grey ? &*focus_grey : nullptr);
}

}  // namespace

json* pupil_named(Call& call, const json& assessment, const std::string& name) {
  std::string wanted = gw::text::ascii_lower(name);
  for (json* copy : copies(call, assessment)) {
    for (json* pupil : roster(call.world, *copy)) {
      std::string full = gw::text::ascii_lower((*pupil)["firstName"].get<std::string>() + " " +
                                               (*pupil)["lastName"].get<std::string>());
      if (full == wanted) return pupil;
    }
  }
  return nullptr;
}

json identify_answer(Call& call, const json& assessment, const std::optional<Recognised>& found) {
  if (!found || !found->paper || found->page != 1) return no_student();
  const PaperSpec& entry = *found->paper;
  if (!entry.members.empty()) {
    json ids = json::array();
    std::string names;
    for (const auto& member : entry.members) {
      if (json* pupil = pupil_named(call, assessment, member)) ids.push_back((*pupil)["id"]);
      names += (names.empty() ? "" : ", ") + member;
    }
    return {{"studentId", ids.empty() ? json() : ids[0]},
            {"confidence", ids.empty() ? 0.0 : std::round(found->confidence * 100) / 100},
            {"extractedName", names},
            {"extractedCode", ""},
            {"proposedMembers", ids}};
  }
  if (entry.student.empty()) return no_student();
  json* pupil = pupil_named(call, assessment, entry.student);
  return {{"studentId", pupil ? (*pupil)["id"] : json()},
          {"confidence", pupil ? std::round(found->confidence * 100) / 100 : 0.0},
          {"extractedName", entry.student},
          {"extractedCode", ""}};
}

std::optional<Recognised> recognise_stored(Call& call, const json& images) {
  if (images.empty()) return std::nullopt;
  const json* first = &images[0];
  for (const auto& image : images) {
    if (image["order"].get<int>() < (*first)["order"].get<int>()) first = &image;
  }
  std::string path = (*first)["path"];
  if (auto found = call.world.papers->recognise_url(path)) return found;
  if (path.rfind("/files/", 0) != 0) return std::nullopt;
  auto file = call.world.files->path_of(path.substr(7));
  if (!file) return std::nullopt;
  std::ifstream in(*file, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  auto grey = decode_jpeg_grey(bytes);
  if (!grey) return std::nullopt;
  return call.world.papers->recognise(*grey, nullptr);
}

void register_name_reading_routes(Routes& r) {
  r.post("/gradewise/identify", Access::School, [](Call& call) {
    Fields f(call.body);
    auto aid = f.text("assessmentId", 1, 100, "Say which assessment the page is for.");
    if (!call.body.contains("image")) f.error("image", "Send the page to read.");
    f.raise();
    json assessment = school_record(call, "assessment", *aid, "assessment");
    json image = call.body["image"], focus = call.body.value("focus", json());
    // Reading a page is slow; other requests go on meanwhile.
    struct Relock {
      std::unique_lock<std::mutex>& lock;
      ~Relock() {
        if (!lock.owns_lock()) lock.lock();
      }
    } relock{*call.lock};
    call.lock->unlock();
    std::optional<Recognised> found = recognise_upload(call, image, focus);
    call.lock->lock();
    return identify_answer(call, assessment, found);
  });
}

}  // namespace gw::demo
