// digest and compare: digests of texts, files and standard input, each read
// to its end, the checksum lines that checksum tools read, and the check of
// such lines.
#include <CLI/CLI.hpp>
#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "cli/checksum_classes.h"
#include "cli/checksum_lines.h"
#include "cli/commands.h"
#include "cli/errors.h"
#include "cli/inputs.h"
#include "cli/names.h"
#include "cli/output.h"
#include "cli/parallel_digests.h"
#include "cli/progress.h"
#include "cli/text_streams.h"
#include "cli/work_pool.h"
#include "vantrel/hash/blake3.h"
#include "vantrel/hash/hash.h"
#include "vantrel/hash/mac.h"
#include "vantrel/protection/utils.h"

namespace vantrel::cli {

namespace {

namespace fs = std::filesystem;

constexpr std::string_view kStandardInputName = "-";
// The most jobs -j takes.
constexpr std::size_t kMaxJobs = 1024;
// Inputs handed to the workers and not yet printed, per worker: a slow input
// holds the lines after it back, but no more than these.
constexpr std::size_t kWindowPerWorker = 4;

struct DigestOptions {
  std::string algorithms = "MD5";
  std::string format = "hexl";
  std::string password;
  CLI::Option* password_option = nullptr;
  std::string length;
  CLI::Option* length_option = nullptr;
  std::string hmac_key;
  CLI::Option* hmac_key_option = nullptr;
  std::string blake3_key;
  CLI::Option* blake3_key_option = nullptr;
  std::string derive_context;
  CLI::Option* derive_option = nullptr;
  bool check = false;
  bool tag = false;
  bool recursive = false;
  bool quiet = false;
  bool status_only = false;
  bool strict = false;
  bool ignore_missing = false;
  std::string jobs;
  CLI::Option* jobs_option = nullptr;
  InputOptions input;
};

struct CompareOptions {
  std::string algorithm = "MD5";
  std::string first_path;
  std::string second_path;
};

// The classes of "-a NAME,NAME,...", in the order given.
std::vector<HashChoice> HashClassesByNames(std::string_view names) {
  std::vector<HashChoice> classes;
  for (std::string_view rest = names;;) {
    const std::size_t comma = rest.find(',');
    const std::string_view name = rest.substr(0, comma);
    if (name.empty()) {
      throw UsageError("empty name in the hash list '" + std::string(names) +
                       "' (-a takes names separated by single commas)");
    }
    classes.push_back(HashChoiceByName(name));
    if (comma == std::string_view::npos) break;
    rest.remove_prefix(comma + 1);
  }
  return classes;
}

// The digest of each class: the input is read once, up to its end whatever
// size a file reports (a file under /proc reports 0, a file that grows
// meanwhile less than it holds), and every piece goes to each hash; with
// several classes, more than one job and more than one core, each hash on
// its own thread.
std::vector<std::string> DigestsOf(std::span<const HashChoice> classes, const Input& input,
                                   const HashKeying& keying, TStringFormatCode format,
                                   std::size_t jobs) {
  const std::unique_ptr<TStream> source = OpenInput(input);
  if (classes.size() > 1 && jobs > 1 && std::thread::hardware_concurrency() > 1) {
    return DigestsSideBySide(classes, *source, keying, format, jobs);
  }
  std::vector<Owned<THash>> hashes;
  for (const HashChoice& choice : classes) hashes.push_back(MakeHash(choice, keying));
  // BLAKE3 alone reads its input on up to jobs threads, a file at their own
  // offsets: the tree of its chunks lets them hash apart.
  if (auto* blake3 = dynamic_cast<THash_BLAKE3*>(hashes.front().get());
      blake3 != nullptr && hashes.size() == 1 && jobs > 1) {
    blake3->AbsorbStream(*source, static_cast<unsigned>(jobs));
    blake3->Finish();
    return {BinaryToText(blake3->DigestBuffer(), blake3->DigestSize(), format)};
  }
  // Progress is reported as the stream driver reports it, against the size
  // the input reports.
  const std::int64_t size = source->SizeKnown() ? source->Size() : -1;
  std::int64_t done = 0;
  ReportProgress(nullptr, 0, size);
  std::array<std::uint8_t, 64 * 1024> buffer;
  for (;;) {
    const std::int64_t got = ReadFully(*source, buffer);
    if (got <= 0) break;
    // In the library's chunks, as one class's own digest cuts the input.
    for (const Owned<THash>& hash : hashes) {
      AbsorbInChunks(*hash, {buffer.data(), static_cast<std::size_t>(got)});
    }
    done += got;
    ReportProgress(nullptr, done, size);
  }
  ReportProgress(nullptr, 0, 0);
  SecureWipe(buffer.data(), buffer.size());
  std::vector<std::string> digests;
  for (const Owned<THash>& hash : hashes) {
    hash->Finish();
    digests.push_back(BinaryToText(hash->DigestBuffer(), hash->DigestSize(), format));
  }
  return digests;
}

// What a walk below a folder found: the files to digest, in sorted order,
// and whether something could not be read.
struct FolderWalk {
  std::vector<std::string> files;
  bool failed = false;
};

// Adds every regular file below folder, and each symbolic link that leads to
// one, to walk.files. A folder or entry that cannot be read gives a warning
// ("NAME: REASON") and the walk goes on; a FIFO, a device or a socket is
// never opened (a FIFO would wait for a writer) but skipped with a note, as
// is a link to a folder, which is not followed.
void WalkFolder(const fs::path& folder, FolderWalk& walk) {
  const auto warn = [&walk](const fs::path& path, const std::error_code& error) {
    PrintError(QuotedName(path.string()) + ": " + error.message());
    walk.failed = true;
  };
  std::error_code error;
  fs::directory_iterator entries(folder, error);
  if (error) {
    warn(folder, error);
    return;
  }
  for (; entries != fs::directory_iterator(); entries.increment(error)) {
    if (error) {
      warn(folder, error);
      return;
    }
    const fs::path& path = entries->path();
    const fs::file_status own = entries->symlink_status(error);
    if (!error && fs::is_directory(own)) {
      WalkFolder(path, walk);
      continue;
    }
    const fs::file_status target = entries->status(error);
    if (error) {
      warn(path, error);  // a link that leads nowhere, an entry that went away
    } else if (fs::is_regular_file(target)) {
      walk.files.push_back(path.string());
    } else {
      PrintError(QuotedName(path.string()) + ": not a regular file, skipped");
    }
  }
  if (error) warn(folder, error);
}

// A folder given with -r stands for every file below it, in sorted order.
std::vector<Input> ExpandFolders(const std::vector<Input>& inputs, bool recursive,
                                 bool& walk_failed) {
  std::vector<Input> expanded;
  for (const Input& input : inputs) {
    std::error_code error;
    if (!recursive || input.kind != InputKind::kFile || !fs::is_directory(input.value, error)) {
      expanded.push_back(input);
      continue;
    }
    FolderWalk walk;
    WalkFolder(input.value, walk);
    walk_failed = walk_failed || walk.failed;
    std::sort(walk.files.begin(), walk.files.end());
    for (std::string& path : walk.files) {
      expanded.push_back({InputKind::kFile, std::move(path), true});
    }
  }
  return expanded;
}

// Keys the hashes with -p: a MAC successor mixes the password into every digest.
Owned<TMAC> MacFromOptions(DigestOptions& options) {
  Owned<TMAC> mac;
  if (options.password_option->count() > 0) {
    std::string password = ReadSecret(options.password, "password");
    mac = MakeOwned<TMAC>(password);
    SecureWipe(password);
    SecureWipe(options.password);
    WipeOptionValues(*options.password_option);
  }
  return mac;
}

// The keys of the run, read from --hmac-key, --key or --derive-key (at most
// one of them, and not beside -p), each checked against every class: a
// class that the key cannot key is refused before any input is read.
// Wipes the parser's copies.
void ReadKeys(DigestOptions& options, std::span<const HashChoice> classes, HashKeying& keying) {
  const int given = static_cast<int>(options.password_option->count() > 0) +
                    static_cast<int>(options.hmac_key_option->count() > 0) +
                    static_cast<int>(options.blake3_key_option->count() > 0) +
                    static_cast<int>(options.derive_option->count() > 0);
  if (given > 1) {
    throw UsageError(
        "-p, --hmac-key, --key and --derive-key key the hashes each its own way; "
        "give one of them");
  }
  const auto wipe = [](std::string& value, const CLI::Option& option) {
    SecureWipe(value);
    WipeOptionValues(option);
  };
  if (options.hmac_key_option->count() > 0) {
    keying.hmac_key = ReadSecret(options.hmac_key, "HMAC key");
    wipe(options.hmac_key, *options.hmac_key_option);
  } else if (options.blake3_key_option->count() > 0) {
    keying.blake3_key = ReadRawKey(options.blake3_key, THash_BLAKE3::kKeySize, "--key");
    wipe(options.blake3_key, *options.blake3_key_option);
  } else if (options.derive_option->count() > 0) {
    keying.derive = true;
    keying.derive_context = options.derive_context;
  }
  for (const HashChoice& choice : classes) {
    if (KeyingFits(*choice.cls, keying)) continue;
    const std::string name = ChecksumTag(choice);
    if (!keying.hmac_key.empty()) {
      throw UsageError("HMAC does not key " + name +
                       " (it keys classes of one digest length with a block size)");
    }
    throw UsageError(std::string(keying.derive ? "--derive-key" : "--key") + " is BLAKE3's, not " +
                     name + "'s (use -a blake3)");
  }
}

// --length BITS for every class: a multiple of 8 in the range of lengths of
// each class; a class of one length takes none.
void ApplyLength(const DigestOptions& options, std::vector<HashChoice>& classes) {
  if (options.length_option->count() == 0) return;
  const std::string& text = options.length;
  const std::optional<std::uint64_t> bytes = BytesOfBits(text);
  if (!bytes) {
    throw UsageError("--length needs a number of bits that is a multiple of 8, not '" + text + "'");
  }
  for (HashChoice& choice : classes) {
    const THashClass& cls = *choice.cls;
    const std::string name = ChecksumTag(choice);
    if (!HasLengthRange(cls)) {
      throw UsageError(name + " has one digest length; --length is for classes of a range");
    }
    if (choice.digest_size != 0) {
      throw UsageError(name + " names its length already; --length would change it");
    }
    const std::optional<HashChoice> sized = ChoiceOfSize(cls, *bytes);
    if (!sized) {
      throw UsageError("--length " + text + " is outside " + name + "'s lengths, " +
                       std::to_string(8 * static_cast<std::int64_t>(cls.MinDigestSize())) + " to " +
                       std::to_string(8 * static_cast<std::int64_t>(cls.MaxDigestSize())) +
                       " bits");
    }
    choice = *sized;
  }
}

// -j N, a whole number from 1 to kMaxJobs; without -j one job per hardware
// thread.
std::size_t JobCount(const DigestOptions& options) {
  if (options.jobs_option->count() == 0) return OrderedWorkPool::DefaultWorkers();
  const std::string& text = options.jobs;
  std::size_t jobs = 0;
  const char* end = text.data() + text.size();
  const auto [stop, error] = std::from_chars(text.data(), end, jobs);
  if (text.empty() || error != std::errc() || stop != end || jobs < 1 || jobs > kMaxJobs) {
    throw UsageError("-j needs a number of jobs from 1 to " + std::to_string(kMaxJobs) + ", not '" +
                     text + "'");
  }
  return jobs;
}

// Whether an input may be hashed on a worker: a file name that is no FIFO,
// device or socket. Those are read once, in their turn, on the main thread,
// as is standard input. A name that does not exist or is a folder fails on
// the worker and is reported in its turn.
bool HashedOnWorker(const Input& input) {
  if (input.kind != InputKind::kFile) return false;
  std::error_code error;
  const fs::file_status status = fs::status(input.value, error);
  return error || fs::is_regular_file(status) || fs::is_directory(status);
}

// The error of an input, with its name: a file error names the file
// itself; any other (a read that fails halfway) gets the name in front.
std::string InputErrorText(const Exception& error, std::string_view name) {
  if (dynamic_cast<const EFOpenError*>(&error) != nullptr) return ErrorText(error);
  return QuotedName(name) + ": " + ErrorText(error);
}

// The bytes of the inputs that are files, for the summed progress.
std::int64_t FileBytes(const std::vector<Input>& inputs) {
  std::int64_t total = 0;
  for (const Input& input : inputs) total += std::max<std::int64_t>(InputFileSize(input), 0);
  return total;
}

// The digests of an input on the main thread, with its own progress bar.
DigestOutcome DigestsHere(const std::vector<HashChoice>& classes, const Input& input,
                          const HashKeying& keying, TStringFormatCode format, std::size_t jobs) {
  DigestOutcome outcome;
  try {
    ProgressBar bar(input);
    outcome.digests = DigestsOf(classes, input, keying, format, jobs);
  } catch (const Exception&) {
    outcome.error = std::current_exception();
  }
  return outcome;
}

// One line per input and algorithm: "DIGEST  NAME" for a file and "DIGEST  -"
// for standard input (or the tagged layout with --tag), "DIGEST" for --text
// and --hex. An input that fails is reported and the others are still
// digested, and the run ends with status 3; what a walk with -r could not
// read, a file found below the folder included, ends it with status 1.
//
// With several jobs and several inputs, the files are hashed on a pool of
// workers (MD5 alone: several files at a time in the vector lanes) and their
// lines printed in the order of the inputs, as one job prints them.
int PrintDigests(const DigestOptions& options, const std::vector<HashChoice>& classes,
                 const HashKeying& keying, TStringFormatCode format, std::size_t jobs) {
  bool walk_failed = false;
  const std::vector<Input> inputs =
      ExpandFolders(ChosenInputs(options.input), options.recursive, walk_failed);
  int status = walk_failed ? kExitNegative : kExitSuccess;
  const auto report = [&](const Input& input, const DigestOutcome& outcome) {
    if (outcome.error) {
      try {
        std::rethrow_exception(outcome.error);
      } catch (const Exception& error) {
        PrintError(InputErrorText(
            error, input.kind == InputKind::kFile ? input.value : kStandardInputName));
        status = input.walked ? std::max(status, kExitNegative) : kExitLibraryError;
      }
      return;
    }
    std::string lines;
    for (std::size_t i = 0; i < classes.size(); ++i) {
      switch (input.kind) {
        case InputKind::kFile:
        case InputKind::kStandardInput: {
          const std::string_view name =
              input.kind == InputKind::kFile ? input.value : kStandardInputName;
          const std::string tag = options.tag ? ChecksumTag(classes[i]) : std::string();
          lines += ChecksumLine(outcome.digests[i], name, tag) + '\n';
          break;
        }
        case InputKind::kText:
        case InputKind::kHex:
          lines += outcome.digests[i] + '\n';
          break;
      }
    }
    WriteStandardOutput(lines);
  };

  const bool spread = jobs > 1 && inputs.size() > 1;
  const std::size_t workers = spread ? std::min(jobs, inputs.size()) : 1;
  SummedProgress progress(std::to_string(inputs.size()) + " files");
  if (spread) progress.Expect(FileBytes(inputs));
  // Files of MD5 alone go to the workers in runs that the vector lanes hash
  // side by side, the runs sized so that every worker gets some.
  const std::size_t run_length =
      HashedInLanes(classes, keying)
          ? std::clamp<std::size_t>((inputs.size() + workers - 1) / workers, 1, 2 * kMd5Lanes)
          : 1;
  std::vector<const Input*> run;
  OrderedWorkPool pool(workers, kWindowPerWorker * workers);
  const auto hand_in_run = [&] {
    if (run.empty()) return;
    pool.Submit([&, run = std::move(run)]() -> OrderedWorkPool::Step {
      std::vector<std::string> paths;
      for (const Input* input : run) paths.push_back(input->value);
      std::vector<DigestOutcome> outcomes =
          DigestsOfFiles(classes, paths, keying, format, progress);
      return [&, run, outcomes = std::move(outcomes)] {
        const auto hold = progress.Hold();
        for (std::size_t i = 0; i < run.size(); ++i) report(*run[i], outcomes[i]);
      };
    });
    run.clear();
  };
  for (const Input& input : inputs) {
    if (spread && HashedOnWorker(input)) {
      run.push_back(&input);
      if (run.size() >= run_length) hand_in_run();
      continue;
    }
    hand_in_run();
    pool.Drain();
    report(input, DigestsHere(classes, input, keying, format, jobs));
  }
  hand_in_run();
  pool.Drain();
  return status;
}

// What the check of one checksum list found.
struct CheckCounts {
  int formatted = 0;  // lines in one of the layouts
  int improper = 0;
  int unreadable = 0;
  int mismatched = 0;
  int verified = 0;
};

std::string Counted(int count, std::string_view one, std::string_view many) {
  return std::to_string(count) + ' ' + std::string(count == 1 ? one : many);
}

// Counts and reports the check of a line, once the digests of its classes
// are known.
void ReportCheck(const DigestOptions& options, const ChecksumClasses& checksums,
                 const CheckPlan& plan, const DigestOutcome& outcome, CheckCounts& counts) {
  const std::string shown = CheckedName(plan.name);
  if (outcome.error) {
    try {
      std::rethrow_exception(outcome.error);
    } catch (const Exception& failure) {
      // --ignore-missing skips what cannot be opened for want of a file, a
      // symbolic link that leads nowhere included.
      const auto* open_error = dynamic_cast<const EFOpenError*>(&failure);
      if (options.ignore_missing && open_error != nullptr && open_error->SystemError() == ENOENT) {
        return;
      }
      ++counts.unreadable;
      PrintError(InputErrorText(failure, plan.name));
      if (!options.status_only) WriteStandardOutput(shown + ": FAILED open or read\n");
    }
    return;
  }
  ++counts.verified;
  const bool ok = checksums.Matches(plan, outcome.digests);
  if (!ok) ++counts.mismatched;
  if (!options.status_only && !(ok && options.quiet)) {
    WriteStandardOutput(shown + (ok ? ": OK\n" : ": FAILED\n"));
  }
}

// The listed file or "-" (standard input) of a line.
Input PlanInput(const CheckPlan& plan) {
  return plan.name == kStandardInputName ? Input{InputKind::kStandardInput, {}}
                                         : Input{InputKind::kFile, plan.name};
}

// The lines of a stream one at a time, without their line ends: memory holds
// one piece of the stream and the line being read, however long the list.
class LineReader {
 public:
  explicit LineReader(TStream& source) : source_(source) {}

  bool Next(std::string& line) {
    line.clear();
    for (;;) {
      const auto begin = piece_.begin() + static_cast<std::ptrdiff_t>(next_);
      const auto end = piece_.begin() + static_cast<std::ptrdiff_t>(size_);
      const auto stop = std::find(begin, end, '\n');
      line.append(begin, stop);
      next_ = static_cast<std::size_t>(stop - piece_.begin());
      if (stop != end) {
        ++next_;
        return true;
      }
      const std::int64_t got =
          source_.Read({reinterpret_cast<std::uint8_t*>(piece_.data()), piece_.size()});
      if (got <= 0) return !line.empty();
      next_ = 0;
      size_ = static_cast<std::size_t>(got);
    }
  }

 private:
  TStream& source_;
  std::array<char, 64 * 1024> piece_{};
  std::size_t next_ = 0;
  std::size_t size_ = 0;
};

// Lines that are no checksum lines, nor improper ones: empty lines and
// comments, "#" as in md5sum's lists and ";" as in SFV lists.
bool IsComment(std::string_view line) {
  return line.empty() || line.starts_with('#') || line.starts_with(';');
}

// Checks the lines of one checksum list, read line by line; answers whether
// all went well. A list that cannot be opened or read is reported, as are
// the lines checked before a read failed.
//
// With several jobs the listed files are hashed on a pool of workers and
// checked in the order of the list, as one job checks them.
bool CheckList(const DigestOptions& options, const Input& list,
               const std::vector<HashChoice>& classes, const HashKeying& keying,
               TStringFormatCode format, std::size_t jobs) {
  const std::string list_name =
      list.kind == InputKind::kFile ? list.value : std::string(kStandardInputName);
  ChecksumClasses checksums(classes, format);
  CheckCounts counts;
  SummedProgress progress(list_name);
  // Consecutive lines of the same classes for the workers, not handed in
  // yet: MD5 lines go in runs that the vector lanes hash side by side.
  std::vector<HashChoice> run_classes;
  std::vector<CheckPlan> run;
  OrderedWorkPool pool(jobs, kWindowPerWorker * jobs);
  const auto hand_in_run = [&] {
    if (run.empty()) return;
    pool.Submit([&, run_classes, run = std::move(run)]() -> OrderedWorkPool::Step {
      std::vector<std::string> paths;
      for (const CheckPlan& plan : run) paths.push_back(plan.name);
      std::vector<DigestOutcome> outcomes =
          DigestsOfFiles(run_classes, paths, keying, format, progress);
      return [&, run, outcomes = std::move(outcomes)] {
        const auto hold = progress.Hold();
        for (std::size_t i = 0; i < run.size(); ++i) {
          ReportCheck(options, checksums, run[i], outcomes[i], counts);
        }
      };
    });
    run.clear();
  };
  try {
    const std::unique_ptr<TStream> source = OpenInput(list);
    LineReader lines(*source);
    for (std::string line; lines.Next(line);) {
      if (IsComment(line)) continue;
      std::optional<CheckPlan> plan = checksums.PlanOf(line);
      if (!plan) {
        ++counts.improper;
        continue;
      }
      ++counts.formatted;
      const Input input = PlanInput(*plan);
      if (jobs > 1 && HashedOnWorker(input)) {
        progress.Expect(InputFileSize(input));
        if (plan->classes != run_classes) hand_in_run();
        run_classes = plan->classes;
        run.push_back(std::move(*plan));
        if (run.size() >= (HashedInLanes(run_classes, keying) ? kMd5Lanes : 1)) hand_in_run();
        continue;
      }
      hand_in_run();
      pool.Drain();
      DigestOutcome outcome;
      try {
        ProgressBar bar(input);
        outcome.digests = DigestsOf(plan->classes, input, keying, format, 1);
      } catch (const Exception&) {
        outcome.error = std::current_exception();
      }
      ReportCheck(options, checksums, *plan, outcome, counts);
    }
  } catch (const Exception& error) {
    // The list itself cannot be opened or read: the lines before are checked
    // and reported, and the list fails.
    hand_in_run();
    pool.Drain();
    PrintError(InputErrorText(error, list_name));
    return false;
  }
  hand_in_run();
  pool.Drain();
  if (counts.formatted == 0) {
    PrintError(QuotedName(list_name) + ": no properly formatted checksum lines found");
    return false;
  }
  if (!options.status_only) {
    if (counts.improper > 0) {
      PrintError("WARNING: " + Counted(counts.improper, "line is", "lines are") +
                 " improperly formatted");
    }
    if (counts.unreadable > 0) {
      PrintError("WARNING: " + Counted(counts.unreadable, "listed file", "listed files") +
                 " could not be read");
    }
    if (counts.mismatched > 0) {
      PrintError(
          "WARNING: " + Counted(counts.mismatched, "computed checksum", "computed checksums") +
          " did NOT match");
    }
  }
  if (options.ignore_missing && counts.verified == 0) {
    if (!options.status_only) PrintError(QuotedName(list_name) + ": no file was verified");
    return false;
  }
  return counts.unreadable == 0 && counts.mismatched == 0 &&
         !(options.strict && counts.improper > 0);
}

int RunDigest(DigestOptions& options) {
  const std::size_t jobs = JobCount(options);
  std::vector<HashChoice> classes = HashClassesByNames(options.algorithms);
  ApplyLength(options, classes);
  const TStringFormatCode format = FormatCodeByName(options.format);
  CheckFormat(format);
  // --key @- reads standard input to its end: none would be left to digest.
  if (options.blake3_key_option->count() > 0 && options.blake3_key == "@-" &&
      std::ranges::any_of(ChosenInputs(options.input), [](const Input& input) {
        return input.kind == InputKind::kStandardInput;
      })) {
    throw UsageError("--key @- takes all of standard input; name the files to digest");
  }
  HashKeying keying;
  ReadKeys(options, classes, keying);
  const Owned<TMAC> mac = MacFromOptions(options);
  keying.mac = mac.get();
  if (!options.check) return PrintDigests(options, classes, keying, format, jobs);

  const std::vector<Input> lists = ChosenInputs(options.input);
  for (const Input& list : lists) {
    if (list.kind != InputKind::kFile && list.kind != InputKind::kStandardInput) {
      throw UsageError("--check reads checksum files, not --text or --hex");
    }
  }
  // Every list is checked, also after one that cannot be read.
  bool all_good = true;
  for (const Input& list : lists) {
    all_good = CheckList(options, list, classes, keying, format, jobs) && all_good;
  }
  return all_good ? kExitSuccess : kExitNegative;
}

// The first file's digest, the second's, then "True" or "False". "-" reads
// standard input.
int RunCompare(const CompareOptions& options) {
  const THashClass& cls = HashClassByName(options.algorithm);
  if (options.first_path == kStandardInputName && options.second_path == kStandardInputName) {
    throw UsageError("standard input can be only one of the two files");
  }
  const HashChoice classes[] = {{&cls}};
  const auto digest = [&classes](const std::string& path) {
    const Input input = path == kStandardInputName ? Input{InputKind::kStandardInput, {}}
                                                   : Input{InputKind::kFile, path};
    return DigestsOf(classes, input, HashKeying{}, sfDefault, 1).front();
  };
  const std::string first = digest(options.first_path);
  const std::string second = digest(options.second_path);
  const bool equal = first == second;
  WriteStandardOutput(first + '\n' + second + '\n' + (equal ? "True" : "False") + '\n');
  return equal ? kExitSuccess : kExitNegative;
}

}  // namespace

Command AddDigestCommand(CLI::App& app) {
  auto options = std::make_shared<DigestOptions>();
  CLI::App* command = app.add_subcommand(
      "digest",
      "Print the digest of each input: \"DIGEST  FILE\" for a file, \"DIGEST  -\" for standard "
      "input, \"DIGEST\" for --text or --hex. With the defaults the lines are those of md5sum, "
      "names with a backslash or a line end escaped alike");
  command
      ->add_option("-a,--algorithm", options->algorithms,
                   "Hash class (see 'list hashes'); several separated by commas read each input "
                   "once and print one line per class")
      ->type_name("ALGO[,ALGO...]")
      ->capture_default_str();
  command
      ->add_option("-f,--format", options->format,
                   "Digest format: " + FormatNames() +
                       ", a format's class or display name, or a numeric format code")
      ->type_name("FORMAT")
      ->capture_default_str();
  options->password_option =
      command
          ->add_option("-p,--password", options->password,
                       "Key the hash with PASSWORD (this library's MAC, not HMAC); @FILE reads "
                       "the first line of FILE, @- of standard input (asked for without echo "
                       "on a terminal), env:NAME the environment variable NAME; @@TEXT is the "
                       "text @TEXT, env::TEXT the text env:TEXT")
          ->type_name("PASSWORD");
  options->hmac_key_option =
      command
          ->add_option("--hmac-key", options->hmac_key,
                       "Print the HMAC of each input under KEY for every class, in the forms of "
                       "-p (@FILE, @-, env:NAME); classes of one digest length with a block "
                       "size only")
          ->type_name("KEY");
  options->blake3_key_option =
      command
          ->add_option("--key", options->blake3_key,
                       "BLAKE3's keyed mode, with the 32 raw bytes of @FILE or of @- "
                       "(standard input); -a blake3 only")
          ->type_name("KEY");
  options->derive_option =
      command
          ->add_option("--derive-key", options->derive_context,
                       "BLAKE3's key derivation with the CONTEXT text: the digest of each input "
                       "is a key derived from it; -a blake3 only")
          ->type_name("CONTEXT");
  options->length_option =
      command
          ->add_option("-l,--length", options->length,
                       "Digest length in bits, a multiple of 8, for classes of a range of "
                       "lengths (SHAKE, BLAKE2b, BLAKE2s, BLAKE3)")
          ->type_name("BITS");
  command->add_flag("--tag", options->tag,
                    "Write \"ALGO (FILE) = DIGEST\" lines, ALGO the name checksum tools "
                    "write (SHA256, SHA3-256, BLAKE2b-256) or the short class name");
  command->add_flag("-r,--recursive", options->recursive,
                    "Digest the files below each FOLDER, in sorted order");
  CLI::Option* check = command->add_flag(
      "-c,--check", options->check,
      "Read checksum lines from the inputs and check them: \"NAME: OK\", \"NAME: FAILED\" "
      "or \"NAME: FAILED open or read\"; exit status 1 if any failed or a list could not be "
      "read. A tagged line names its class; an untagged line is checked with every -a "
      "class whose digest has its length and is OK when one of them gives it (-a MD4,MD5 "
      "checks the lines it wrote); a class of a range of lengths without --length at the "
      "length of the digest. The tags of sha256sum, b2sum, rhash, openssl dgst and cksum "
      "name their classes. With -a CRC32, SFV lines (NAME CRC) and cksum's (VALUE SIZE NAME) "
      "are read too");
  command->add_flag("--quiet", options->quiet, "With --check: print no OK lines")->needs(check);
  command
      ->add_flag("--status", options->status_only,
                 "With --check: print nothing, answer by the exit status")
      ->needs(check);
  command
      ->add_flag("--strict", options->strict,
                 "With --check: exit status 1 for improperly formatted lines")
      ->needs(check);
  command
      ->add_flag("--ignore-missing", options->ignore_missing,
                 "With --check: skip listed files that do not exist")
      ->needs(check);
  options->jobs_option =
      command
          ->add_option("-j,--jobs", options->jobs,
                       "Hash up to N inputs at a time, each on its own thread, and the classes "
                       "of -a A,B,... each on its own; the lines, warnings and exit status are "
                       "those of -j 1, which works through the inputs one after another "
                       "(default: one job per hardware thread)")
          ->type_name("N");
  AddInputOptions(*command, options->input, PathCount::kMany);
  return {command, [options] { return RunDigest(*options); }};
}

Command AddCompareCommand(CLI::App& app) {
  auto options = std::make_shared<CompareOptions>();
  CLI::App* command = app.add_subcommand(
      "compare",
      "Print the Base64 digests of two files and \"True\" or \"False\"; exit status 0 for True, "
      "1 for False");
  command->add_option("-a,--algorithm", options->algorithm, "Hash class (see 'list hashes')")
      ->type_name("ALGO")
      ->capture_default_str();
  command->add_option("FILE1", options->first_path, "First file; \"-\" reads standard input")
      ->required();
  command->add_option("FILE2", options->second_path, "Second file; \"-\" reads standard input")
      ->required();
  return {command, [options] { return RunCompare(*options); }};
}

}  // namespace vantrel::cli
