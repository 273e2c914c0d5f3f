// The simulated AI marker. Started papers go to `grading` while the marker
// has capacity and wait in `waiting` otherwise; the marker works question by
// question at a configurable pace, publishing each step to the run's two live
// streams (whole snapshots on "gradewise-marking", text pieces on
// "gradewise-reasoning"), and ends a run as `graded`, or `failed` for a paper
// it cannot read. Results are deterministic for a paper.
#pragma once

#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

namespace gw::demo {

using json = nlohmann::json;
struct World;

// One marking run's streams, readable while the run goes on.
struct RunStreams {
  std::string run_id;
  std::string token;
  std::mutex mutex;
  std::condition_variable changed;
  std::map<std::string, std::vector<json>> parts;  // stream name → parts in order
  bool finished = false;
  std::chrono::steady_clock::time_point finished_at;
};

class Marker {
 public:
  explicit Marker(World& world);
  ~Marker();
  Marker(const Marker&) = delete;
  Marker& operator=(const Marker&) = delete;

  void start();
  void stop();

  // Transitions; the caller holds the store lock and has checked the school.
  // `begin` moves a paper to grading or waiting; `cancel` stops it.
  void begin(json& submission);
  void cancel(json& submission);

  // The realtime handle of a paper's current run, when it has one.
  [[nodiscard]] std::optional<json> handle(const std::string& submission_id);
  [[nodiscard]] std::shared_ptr<RunStreams> run(const std::string& run_id);

  // The complete marking of a paper, as the marker would produce it.
  [[nodiscard]] static json results_for(World& world, const json& submission);

 private:
  struct Job {
    std::string submission_id;
    std::shared_ptr<RunStreams> streams;
    json results;
    std::size_t next = 0;
    int step = 0;
  };
  void loop();
  void tick();
  void promote_waiting();
  void publish(Job& job, const std::string& stream, json part);
  void finish(Job& job, bool cancelled);
  void forget_old_runs();

  World& m_world;
  std::thread m_thread;
  std::mutex m_wait_mutex;
  std::condition_variable m_wake;
  bool m_stopping = false;
  std::map<std::string, Job> m_jobs;                          // submission id → running job
  std::map<std::string, std::shared_ptr<RunStreams>> m_runs;  // run id → streams
  std::map<std::string, std::string> m_current_run;           // submission id → run id
  std::int64_t m_queue_counter = 0;
};

}  // namespace gw::demo
