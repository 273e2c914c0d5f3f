// Publishes a built web client as an over-the-air bundle into a release
// folder that a web server serves as it stands (the demo server's --release
// folder, or the tests' loopback server):
//
//   <out>/<runtime id>/<bundle id>.tar.gz   the bundle with its ota.json
//   <out>/<runtime id>/manifest.json        runtime, bundle, url, signature
//
// The archive is signed with minisign and the given secret key (unencrypted,
// as `minisign -G -W` makes it). With --rollback only the manifest is written:
// it names a bundle the clients already have, typically the embedded one.
//
//   gw_publish_release --runtime ID --bundle ID --out DIR --base-url URL
//                      (--web DIR --secret-key FILE [--legacy] | --rollback)
//
// With --installer it publishes a new program instead: the per-user archive
// that scripts/package.sh makes, signed as "gradewise installer <version>",
// and the update feed naming it as the installer for "linux-x86_64":
//
//   <out>/gradewise/<archive file name>   the archive
//   <out>/gradewise/latest.json           version, notes, pub_date, platforms
//
//   gw_publish_release --installer ARCHIVE --version VERSION --out DIR
//                      --base-url URL --secret-key FILE [--notes TEXT]

#include <archive.h>
#include <archive_entry.h>
#include <openssl/evp.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "bundle_tool.h"

namespace fs = std::filesystem;

namespace {

using namespace gw::tools;

void write_file(const fs::path& path, const std::string& content) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << content;
  if (!out) die("cannot write " + path.string());
}

// The bodies of a document's inline <script> elements (those without src).
std::vector<std::string> inline_scripts(const std::string& html) {
  std::vector<std::string> scripts;
  std::size_t at = 0;
  while ((at = html.find("<script", at)) != std::string::npos) {
    const auto tag_end = html.find('>', at);
    if (tag_end == std::string::npos) break;
    const auto close = html.find("</script", tag_end);
    if (close == std::string::npos) break;
    const std::string tag = html.substr(at, tag_end - at);
    if (tag.find(" src=") == std::string::npos) scripts.push_back(html.substr(tag_end + 1, close - tag_end - 1));
    at = close;
  }
  return scripts;
}

void run(const std::vector<std::string>& argv) {
  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  const pid_t pid = fork();
  if (pid < 0) die("cannot start " + argv[0]);
  if (pid == 0) {
    execvp(args[0], args.data());
    _exit(127);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) die(argv[0] + " failed");
}

struct Entry {
  std::string name;
  std::string content;
};

std::string pack(const std::vector<Entry>& entries) {
  archive* writer = archive_write_new();
  archive_write_add_filter_gzip(writer);
  archive_write_set_format_pax_restricted(writer);
  archive_write_set_bytes_in_last_block(writer, 1);
  std::string out;
  auto append = [](archive*, void* client, const void* data, size_t size) -> la_ssize_t {
    static_cast<std::string*>(client)->append(static_cast<const char*>(data), size);
    return static_cast<la_ssize_t>(size);
  };
  if (archive_write_open(writer, &out, nullptr, append, nullptr) != ARCHIVE_OK) {
    die(archive_error_string(writer));
  }
  for (const auto& entry : entries) {
    archive_entry* e = archive_entry_new();
    archive_entry_set_pathname(e, entry.name.c_str());
    archive_entry_set_filetype(e, AE_IFREG);
    archive_entry_set_perm(e, 0644);
    archive_entry_set_size(e, static_cast<la_int64_t>(entry.content.size()));
    archive_entry_set_mtime(e, 0, 0);
    if (archive_write_header(writer, e) != ARCHIVE_OK) die(archive_error_string(writer));
    if (archive_write_data(writer, entry.content.data(), entry.content.size()) < 0) die(archive_error_string(writer));
    archive_entry_free(e);
  }
  if (archive_write_close(writer) != ARCHIVE_OK) die(archive_error_string(writer));
  archive_write_free(writer);
  return out;
}

// Signs `file` into `<file>.minisig` and answers the signature file as base64.
std::string sign_file(const fs::path& file, const std::string& secret_key, const std::string& comment, bool legacy) {
  const fs::path signature = file.string() + ".minisig";
  std::vector<std::string> sign = {"minisign",         "-S", "-s",   secret_key, "-m", file.string(), "-x",
                                   signature.string(), "-t", comment};
  if (legacy) sign.push_back("-l");
  run(sign);
  return gw::base64::encode(read_file(signature));
}

void write_replacing(const fs::path& path, const std::string& content) {
  const fs::path tmp = path.string() + ".tmp";
  write_file(tmp, content);
  fs::rename(tmp, path);
}

std::string utc_now() {
  const std::time_t now = std::time(nullptr);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", std::gmtime(&now));
  return text;
}

int publish_installer(std::map<std::string, std::string>& options) {
  for (const char* required : {"--version", "--out", "--base-url", "--secret-key"}) {
    if (!options.count(required)) die(std::string("missing ") + required);
  }
  const fs::path archive = options["--installer"];
  const std::string version = options["--version"];
  const fs::path channel = fs::path(options["--out"]) / "gradewise";
  std::string base_url = options["--base-url"];
  while (!base_url.empty() && base_url.back() == '/') base_url.pop_back();
  fs::create_directories(channel);

  const fs::path published = channel / archive.filename();
  write_file(published, read_file(archive));
  const std::string signature =
      sign_file(published, options["--secret-key"], "gradewise installer " + version, options.count("--legacy") > 0);
  nlohmann::json feed = {
      {"version", version},
      {"notes", options.count("--notes") ? options["--notes"] : ""},
      {"pub_date", utc_now()},
      {"platforms",
       {{"linux-x86_64", {{"url", base_url + "/gradewise/" + archive.filename().string()}, {"signature", signature}}}}},
  };
  write_replacing(channel / "latest.json", feed.dump(2) + "\n");
  std::cout << (channel / "latest.json").string() << "\n";
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  tool_name = "gw_publish_release";
  std::map<std::string, std::string> options;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--legacy" || arg == "--rollback") {
      options[arg] = "yes";
    } else if (arg.starts_with("--") && i + 1 < argc) {
      options[arg] = argv[++i];
    } else {
      die("unexpected argument " + arg);
    }
  }
  if (options.count("--installer")) return publish_installer(options);
  for (const char* required : {"--runtime", "--bundle", "--out", "--base-url"}) {
    if (!options.count(required)) die(std::string("missing ") + required);
  }
  const bool rollback = options.count("--rollback") > 0;
  if (!rollback && (!options.count("--web") || !options.count("--secret-key"))) {
    die("--web and --secret-key are needed unless --rollback is given");
  }
  const std::string runtime = options["--runtime"];
  const std::string bundle = options["--bundle"];
  const fs::path channel = fs::path(options["--out"]) / runtime;
  std::string base_url = options["--base-url"];
  while (!base_url.empty() && base_url.back() == '/') base_url.pop_back();
  fs::create_directories(channel);

  nlohmann::json manifest = {{"runtime", runtime}, {"bundle", bundle}, {"url", ""}, {"signature", ""}};
  if (!rollback) {
    const fs::path web = options["--web"];
    std::vector<Entry> entries;
    for (const auto& item : fs::recursive_directory_iterator(web)) {
      if (!item.is_regular_file()) continue;
      const std::string name = item.path().lexically_relative(web).generic_string();
      if (name == "ota.json") continue;
      entries.push_back({name, read_file(item.path())});
    }
    std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.name < b.name; });

    std::vector<std::string> file_hashes;
    for (const auto& entry : entries) {
      if (is_script(entry.name)) file_hashes.push_back(sha256_token(entry.content));
    }
    nlohmann::json hashes = nlohmann::json::object();
    for (const auto& entry : entries) {
      if (fs::path(entry.name).extension() != ".html") continue;
      auto tokens = file_hashes;
      for (const auto& script : inline_scripts(entry.content)) tokens.push_back(sha256_token(script));
      hashes["/" + entry.name] = tokens;
    }
    nlohmann::json metadata = {{"runtime", runtime}, {"bundle", bundle}, {"cspScriptHashes", hashes}};
    entries.push_back({"ota.json", metadata.dump(2) + "\n"});

    const fs::path archive_path = channel / (bundle + ".tar.gz");
    write_file(archive_path, pack(entries));
    manifest["url"] = base_url + "/" + runtime + "/" + bundle + ".tar.gz";
    manifest["signature"] =
        sign_file(archive_path, options["--secret-key"], "gradewise bundle " + bundle, options.count("--legacy") > 0);
  }
  write_replacing(channel / "manifest.json", manifest.dump(2) + "\n");
  std::cout << (channel / "manifest.json").string() << "\n";
  return 0;
}
