#include "demo-server/marker.h"

#include <sodium.h>

#include <chrono>
#include <cmath>

#include "demo-server/model.h"
#include "demo-server/papers.h"
#include "demo-server/world.h"

namespace gw::demo {

namespace {

constexpr char kModel[] = "gradewise-sim-1";

std::uint32_t stable_hash(const std::string& s) {
  std::uint32_t h = 2166136261u;
  for (unsigned char c : s) h = (h ^ c) * 16777619u;
  return h;
}

double round2(double v) { return std::round(v * 100.0) / 100.0; }

std::string random_token(std::size_t bytes) {
  std::vector<unsigned char> raw(bytes);
  randombytes_buf(raw.data(), raw.size());
  std::string out(sodium_base64_ENCODED_LEN(bytes, sodium_base64_VARIANT_URLSAFE_NO_PADDING), '\0');
  sodium_bin2base64(out.data(), out.size(), raw.data(), raw.size(), sodium_base64_VARIANT_URLSAFE_NO_PADDING);
  out.resize(std::strlen(out.c_str()));
  return out;
}

// A paper the marker cannot read: one of its pages is the smeared sample scan.
bool unreadable(World& world, const json& submission) {
  for (const auto& image : submission.value("images", json::array())) {
    auto found = world.papers->recognise_url(image.value("path", ""));
    if (found && found->paper->unreadable) return true;
  }
  return false;
}

const std::vector<std::string> kFeedback = {
    "Correct method and answer, well laid out.",       "Right idea, but the working stops before the final answer.",
    "The key term is missing; revise the definition.", "Units are missing from the final answer.",
    "Good explanation with a clear example.",          "The answer does not address the question asked.",
};

}  // namespace

Marker::Marker(World& world) : m_world(world) {}

Marker::~Marker() { stop(); }

void Marker::start() {
  {
    std::lock_guard lock(m_world.store->mutex());
    // Runs do not survive a restart: papers that were being marked start over.
    for (json* s : m_world.store->all("submission")) {
      if ((*s)["status"] == "grading") {
        (*s)["status"] = "waiting";
        m_world.store->put("submission", *s);
      }
    }
  }
  m_thread = std::thread([this] { loop(); });
}

void Marker::stop() {
  {
    std::lock_guard lock(m_wait_mutex);
    m_stopping = true;
  }
  m_wake.notify_all();
  if (m_thread.joinable()) m_thread.join();
  // Readers still waiting on a stream end now.
  std::lock_guard store_lock(m_world.store->mutex());
  for (auto& [id, run] : m_runs) {
    std::lock_guard lock(run->mutex);
    run->finished = true;
    run->changed.notify_all();
  }
}

void Marker::loop() {
  auto pace = std::chrono::milliseconds(std::max(1, m_world.options.pace_ms));
  std::unique_lock wait(m_wait_mutex);
  while (!m_stopping) {
    wait.unlock();
    {
      std::lock_guard lock(m_world.store->mutex());
      tick();
    }
    wait.lock();
    m_wake.wait_for(wait, pace, [this] { return m_stopping; });
  }
}

void Marker::begin(json& submission) {
  submission["status"] = "waiting";
  submission["error"] = nullptr;
  submission["queuedAt"] = ++m_queue_counter + std::chrono::duration_cast<std::chrono::milliseconds>(
                                                   std::chrono::system_clock::now().time_since_epoch())
                                                       .count() *
                                                   1000;
  submission["updatedAt"] = now_iso();
  m_current_run.erase(submission["id"].get<std::string>());
  m_world.store->put("submission", submission);
  promote_waiting();
  m_wake.notify_all();
}

void Marker::cancel(json& submission) {
  std::string id = submission["id"];
  auto job = m_jobs.find(id);
  if (job != m_jobs.end()) {
    finish(job->second, true);
    m_jobs.erase(job);
  }
  json* stored = m_world.store->find("submission", id);
  (*stored)["status"] = "cancelled";
  (*stored)["updatedAt"] = now_iso();
  m_world.store->put("submission", *stored);
  submission = *stored;
  promote_waiting();
}

void Marker::promote_waiting() {
  std::vector<json*> waiting;
  for (json* s : m_world.store->where("submission", "status", "waiting")) waiting.push_back(s);
  std::sort(waiting.begin(), waiting.end(), [](const json* a, const json* b) {
    return a->value("queuedAt", std::int64_t{0}) < b->value("queuedAt", std::int64_t{0});
  });
  for (json* s : waiting) {
    if (static_cast<int>(m_jobs.size()) >= m_world.options.capacity) break;
    std::string id = (*s)["id"];
    auto streams = std::make_shared<RunStreams>();
    streams->run_id = Store::new_id("run");
    streams->token = random_token(24);
    m_runs[streams->run_id] = streams;
    m_current_run[id] = streams->run_id;
    Job job{id, streams, results_for(m_world, *s), 0, 0};
    (*s)["status"] = "grading";
    (*s)["runId"] = streams->run_id;
    (*s)["updatedAt"] = now_iso();
    m_world.store->put("submission", *s);
    m_jobs.emplace(id, std::move(job));
  }
}

void Marker::publish(Job& job, const std::string& stream, json part) {
  std::lock_guard lock(job.streams->mutex);
  job.streams->parts[stream].push_back(std::move(part));
  job.streams->changed.notify_all();
}

void Marker::finish(Job& job, bool cancelled) {
  if (!cancelled) {
    json* s = m_world.store->find("submission", job.submission_id);
    if (s) {
      if (unreadable(m_world, *s)) {
        (*s)["status"] = "failed";
        (*s)["error"] = "The pages were too smudged to read. Scan them again and re-mark the paper.";
        (*s)["model"] = kModel;
      } else if (s->value("images", json::array()).empty()) {
        (*s)["status"] = "failed";
        (*s)["error"] = "This paper has no pages to mark.";
      } else {
        for (auto& [key, value] : job.results.items()) (*s)[key] = value;
        (*s)["status"] = "graded";
        (*s)["error"] = nullptr;
      }
      (*s)["updatedAt"] = now_iso();
      m_world.store->put("submission", *s);
      mark_insights_stale(m_world, (*s)["assessmentId"]);
    }
  }
  std::lock_guard lock(job.streams->mutex);
  job.streams->finished = true;
  job.streams->finished_at = std::chrono::steady_clock::now();
  job.streams->changed.notify_all();
}

// A finished run's streams stay readable for an hour (the client keeps a
// handle for 50 minutes), then go.
void Marker::forget_old_runs() {
  auto cutoff = std::chrono::steady_clock::now() - std::chrono::hours(1);
  for (auto it = m_runs.begin(); it != m_runs.end();) {
    bool old;
    {
      std::lock_guard lock(it->second->mutex);
      old = it->second->finished && it->second->finished_at < cutoff;
    }
    it = old ? m_runs.erase(it) : std::next(it);
  }
  for (auto it = m_current_run.begin(); it != m_current_run.end();) {
    it = m_runs.count(it->second) ? std::next(it) : m_current_run.erase(it);
  }
}

void Marker::tick() {
  std::vector<std::string> done;
  for (auto& [id, job] : m_jobs) {
    json* s = m_world.store->find("submission", id);
    if (!s || (*s)["status"] != "grading") {
      finish(job, true);
      done.push_back(id);
      continue;
    }
    const json& questions = job.results["questions"];
    if (job.step == 0) {
      publish(job, "gradewise-reasoning",
              "Reading the paper: " + std::to_string(s->value("images", json::array()).size()) + " pages. ");
      publish(job, "gradewise-marking", {{"questions", json::array()}});
      job.step = 1;
      continue;
    }
    if (job.next < questions.size() && !unreadable(m_world, *s)) {
      const json& q = questions[job.next];
      publish(job, "gradewise-reasoning", "Question " + q["label"].get<std::string>() + ": ");
      publish(job, "gradewise-reasoning", q["feedback"].get<std::string>() + " ");
      ++job.next;
      json snapshot = {{"questions", json::array()}};
      double earned = 0, possible = 0;
      for (std::size_t i = 0; i < job.next; ++i) {
        const json& done_q = questions[i];
        snapshot["questions"].push_back({{"label", done_q["label"]},
                                         {"section", done_q["section"]},
                                         {"questionText", done_q["questionText"]},
                                         {"studentAnswer", done_q["studentAnswer"]},
                                         {"pointsEarned", done_q["pointsEarned"]},
                                         {"pointsPossible", done_q["pointsPossible"]},
                                         {"feedback", done_q["feedback"]}});
        earned += done_q["pointsEarned"].get<double>();
        possible += done_q["pointsPossible"].get<double>();
      }
      if (job.next == questions.size())
        snapshot["summary"] = {{"totalEarned", round2(earned)}, {"totalPossible", round2(possible)}};
      publish(job, "gradewise-marking", std::move(snapshot));
      continue;
    }
    finish(job, false);
    done.push_back(id);
  }
  for (const auto& id : done) m_jobs.erase(id);
  promote_waiting();
  forget_old_runs();
}

std::optional<json> Marker::handle(const std::string& submission_id) {
  auto it = m_current_run.find(submission_id);
  if (it == m_current_run.end()) return std::nullopt;
  auto run = m_runs.find(it->second);
  if (run == m_runs.end()) return std::nullopt;
  return json{{"runId", run->second->run_id}, {"publicAccessToken", run->second->token}};
}

std::shared_ptr<RunStreams> Marker::run(const std::string& run_id) {
  auto it = m_runs.find(run_id);
  return it == m_runs.end() ? nullptr : it->second;
}

json Marker::results_for(World& world, const json& submission) {
  const json* assessment = world.store->find("assessment", submission["assessmentId"].get<std::string>());
  double max_score =
      assessment && (*assessment)["maxScore"].is_number() ? (*assessment)["maxScore"].get<double>() : 50.0;
  std::string owner = submission.value("workGroupId", json()).is_string() ? submission["workGroupId"].get<std::string>()
                                                                          : submission.value("studentId", "");
  std::uint32_t seed = stable_hash(owner + "|" + submission["assessmentId"].get<std::string>());
  const PaperFamily* family = world.papers->family("physics");
  std::size_t pages = std::max<std::size_t>(1, submission.value("images", json::array()).size());
  static const std::vector<std::string> kLabels = {"1a", "1b", "2", "3a", "3b", "3c", "4", "5a", "5b"};
  std::size_t count = 6 + seed % 4;
  double base = std::floor(max_score / static_cast<double>(count) * 2) / 2;
  double remainder = max_score - base * static_cast<double>(count);
  json questions = json::array();
  double earned_total = 0, possible_total = 0;
  for (std::size_t i = 0; i < count; ++i) {
    std::uint32_t h =
        stable_hash(owner + "#" + std::to_string(i) + "|" + submission["assessmentId"].get<std::string>());
    double possible = base + (i == 0 ? remainder : 0);
    double share = (h % 10) < 5 ? 1.0 : (h % 10) < 8 ? 0.5 : 0.0;
    double earned = std::round(possible * share * 2) / 2;
    int page = static_cast<int>(1 + (i * pages) / count);
    json marker = {{"page", page}, {"x", 0.84}, {"y", round2(0.2 + 0.26 * static_cast<double>(i % 3))}};
    json q = {{"label", kLabels[i]},
              {"section", i < count / 2 ? "Section A" : "Section B"},
              {"questionText", family->questions[i % family->questions.size()]},
              {"studentAnswer", share == 0.0 ? "" : "The answer as written on page " + std::to_string(page) + "."},
              {"expectedAnswer", "A complete answer with working and units."},
              {"pointsEarned", earned},
              {"pointsPossible", possible},
              {"aiPointsEarned", nullptr},
              {"feedback", kFeedback[h % kFeedback.size()]},
              {"marker", marker}};
    // The first part of a numbered question carries the group's total spot.
    if (kLabels[i].size() == 2 && kLabels[i][1] == 'a') {
      q["groupMarker"] = {{"page", page}, {"x", 0.93}, {"y", marker["y"]}};
    }
    earned_total += earned;
    possible_total += possible;
    questions.push_back(std::move(q));
  }
  return {{"questions", questions},
          {"totalEarned", round2(earned_total)},
          {"totalPossible", round2(possible_total)},
          {"model", kModel},
          {"overall",
           {{"overallFeedback", "A solid paper overall. Show every step of your working to earn the method marks."},
            {"strengths", {"Clear definitions", "Neat presentation"}},
            {"areasForImprovement", {"Include units in final answers", "Finish multi-step calculations"}}}},
          {"layout",
           {{"total", nullptr}, {"totalSpot", {{"page", 1}, {"x", 0.86}, {"y", 0.09}}}, {"groups", json::object()}}}};
}

}  // namespace gw::demo
