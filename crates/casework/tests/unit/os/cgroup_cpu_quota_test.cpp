// The cgroup's CPU quota: the quota files' texts, and fixture trees of v2, v1, nested, hybrid and
// broken hierarchies, each read from a root of its own.
#include "os/cgroup_cpu_quota.hpp"

#include <cstddef>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "casework/casework.hpp"
#include "support/scratch_dir.hpp"

namespace cgroup_cpu_quota {
namespace {

namespace fs = std::filesystem;
using casework::os::cgroup_cpu_quota;
using casework::os::parse_cfs_quota;
using casework::os::parse_cpu_max;
using Quota = std::optional<std::size_t>;
// Checks how a CPU quota is turned into a whole number of CPUs, first from text alone and then
// from whole file trees. The two text cases feed the v2 and v1 parsers directly. The tree case
// writes a made-up /proc/self and cgroup mount below a scratch folder and asks cgroup_cpu_quota()
// about that root, so the machine's own cgroups don't matter. Throughout, an empty result means
// that no quota is known, which is different from a quota so small that it still counts as one
// CPU.
constexpr Quota kNone = std::nullopt;

TC(cpu_max_texts) {
  struct Row {
    const char* text;
    Quota cpus;
  };
  // The text is a quota and a period, and the result is their quotient rounded up: 100001 / 100000
  // gives 2, and 1000 / 100000 gives 1. A quota of 0 also gives 1, never 0. The final newline may
  // be absent. Anything else gives no quota: "max", a missing or zero period, a sign, a fraction,
  // a third field, or a number too large for 64 bits.
  for (const Row& row : {
           Row{"max 100000\n", kNone},
           Row{"100000 100000\n", 1},
           Row{"100001 100000\n", 2},
           Row{"150000 100000\n", 2},
           Row{"200000 100000", 2},
           Row{"1000 100000\n", 1},
           Row{"6400000 100000\n", 64},
           Row{"50000 50000\n", 1},
           Row{"0 100000\n", 1},
           Row{"", kNone},
           Row{"\n", kNone},
           Row{"max", kNone},
           Row{"150000\n", kNone},
           Row{"150000 0\n", kNone},
           Row{"-1 100000\n", kNone},
           Row{"+5 100000\n", kNone},
           Row{"1.5 100000\n", kNone},
           Row{"lots 100000\n", kNone},
           Row{"100000 100000 7\n", kNone},
           Row{"99999999999999999999999 100000\n", kNone},
       }) {
    const casework::context text("cpu.max ", row.text);
    casework::soft::eq(parse_cpu_max(row.text), row.cpus);
  }
}

TC(cfs_quota_texts) {
  struct Row {
    const char* quota;
    const char* period;
    Quota cpus;
  };
  // In v1 the two numbers come from two files, and -1 is how the kernel writes "no quota". The
  // rounding is the same as for cpu.max: 250000 / 100000 gives 3, and 50000 / 100000 gives 1. Each
  // text must hold exactly one number, so "200000 1" gives none, and so does an empty text on
  // either side. A zero or negative period gives none as well.
  for (const Row& row : {
           Row{"-1\n", "100000\n", kNone},
           Row{"200000\n", "100000\n", 2},
           Row{"250000\n", "100000\n", 3},
           Row{"50000\n", "100000\n", 1},
           Row{"100000", "100000", 1},
           Row{"x\n", "100000\n", kNone},
           Row{"", "100000\n", kNone},
           Row{"200000\n", "", kNone},
           Row{"200000\n", "0\n", kNone},
           Row{"200000\n", "-1\n", kNone},
           Row{"200000 1\n", "100000\n", kNone},
           Row{"-2\n", "100000\n", kNone},
       }) {
    const casework::context text("quota ", row.quota, ", period ", row.period);
    casework::soft::eq(parse_cfs_quota(row.quota, row.period), row.cpus);
  }
}

// A file of a fixture tree, or (without text) a folder where a file is read.
struct Entry {
  // It must not start with '/': joining an absolute path to the root would drop the root, and the
  // file would land outside the tree.
  std::string path;  // under the tree's root, with '/'
  // A folder in a file's place makes the read fail for every user, root included, which taking
  // away the read permission would not do.
  std::optional<std::string> text;
};

// Entries may come in any order, because the folders above each one are made as needed and may
// exist already.
void write_tree(const fs::path& root, const std::vector<Entry>& entries) {
  for (const Entry& entry : entries) {
    const fs::path path = root / fs::path(entry.path);
    // Empty text is not the same as no text: an entry holding "" still becomes a file, with
    // nothing in it.
    if (!entry.text) {
      fs::create_directories(path);
      continue;
    }
    // An output stream creates the file but not the folders above it.
    fs::create_directories(path.parent_path());
    // Binary mode writes the bytes as given, so line ends and the control bytes of the garbage
    // rows reach the parser unchanged.
    std::ofstream out(path, std::ios::binary);
    out << *entry.text;
    casework::check(out.good(), "cannot write " + path.string());
  }
}

// Lines of mountinfo.
const std::string kV2Mount =
    "30 25 0:26 / /sys/fs/cgroup rw,nosuid,nodev,noexec,relatime shared:4 - cgroup2 cgroup2 "
    "rw,nsdelegate\n";
// The fourth field is the part of the hierarchy that is mounted and the fifth is where it is
// mounted; the options after " - " name the controllers. The cpuset mount stands before the cpu
// one, so a search for "cpu" as a mere piece of text would stop at the wrong line.
const std::string kV1Mounts =
    "36 27 0:32 / /sys/fs/cgroup ro,nosuid - tmpfs tmpfs ro,mode=755\n"
    "39 36 0:35 / /sys/fs/cgroup/cpuset rw,relatime shared:12 - cgroup cgroup rw,cpuset\n"
    "37 36 0:33 / /sys/fs/cgroup/cpu,cpuacct rw,relatime shared:10 - cgroup cgroup "
    "rw,cpu,cpuacct\n";

// The pair of files that make up a v1 quota in the folder `dir`. With the default period, the
// quota divided by 100000 is the number of CPUs, so "250000\n" stands for 2.5, which rounds up to
// 3.
std::vector<Entry> cfs(const std::string& dir, const std::string& quota,
                       const std::string& period = "100000\n") {
  return {{dir + "/cpu.cfs_quota_us", quota}, {dir + "/cpu.cfs_period_us", period}};
}

// Takes `a` by value, so the shared beginnings v2_app and v1_job stay as they are while each row
// adds its own files to a copy.
std::vector<Entry> operator+(std::vector<Entry> a, const std::vector<Entry>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

struct Tree {
  const char* name;
  std::vector<Entry> entries;
  // Empty when the tree holds no usable quota.
  Quota cpus;
};

// The result is the smallest quota found between the process's own cgroup and the top of the
// mount. With 800000 in job and 300000 in its parent app.slice the answer is 3; with 100000 in job
// it is 1. A level whose files say "max" or -1, or are missing, unreadable or garbage, is passed
// over and the levels above still count. In a hybrid tree both hierarchies are searched and the
// smaller result wins: 4 from v1 and 3 from v2 give 3.
TC(fixture_trees) {
  // The v2 line has hierarchy number 0 and no controller names, only the path. That path is looked
  // up below the mount point, so the process's own quota file is
  // sys/fs/cgroup/app.slice/job/cpu.max.
  const std::vector<Entry> v2_app{{"proc/self/cgroup", "0::/app.slice/job\n"},
                                  {"proc/self/mountinfo", kV2Mount}};
  // Each v1 line gives a number, the controllers and the path, and only the line that lists cpu as
  // a whole name matters. The cpuset line comes first and has another path, "/", so taking it by
  // mistake would miss the quota in job.
  const std::vector<Entry> v1_job{
      {"proc/self/cgroup", "5:cpuset:/\n4:cpu,cpuacct:/job\n2:memory:/job\n1:name=systemd:/\n"},
      {"proc/self/mountinfo", kV1Mounts}};
  // Several rows hold a second quota in a place that must not be read, with a different number so
  // that a mistake shows. In "v2 mounted elsewhere" the right file gives 7 and the usual place 1;
  // \040 is how mountinfo writes a space. A cgroup path that climbs with ".." or lies outside the
  // mounted part leads to the top of the mount: /other is not below /docker/abc, so the answer is
  // the top's 5 and not the 1 in the folder other. Without usable mountinfo, the usual places
  // under /sys/fs/cgroup are tried.
  const std::vector<Tree> trees{
      {"v2 quota",
       v2_app + std::vector<Entry>{{"sys/fs/cgroup/app.slice/job/cpu.max", "200000 100000\n"}}, 2},
      {"v2 quota rounded up",
       v2_app + std::vector<Entry>{{"sys/fs/cgroup/app.slice/job/cpu.max", "150000 100000\n"}}, 2},
      {"v2 quota under one CPU",
       v2_app + std::vector<Entry>{{"sys/fs/cgroup/app.slice/job/cpu.max", "20000 100000\n"}}, 1},
      {"v2 max",
       v2_app + std::vector<Entry>{{"sys/fs/cgroup/app.slice/job/cpu.max", "max 100000\n"}}, kNone},
      {"v2 nested: a parent's smaller quota counts",
       v2_app + std::vector<Entry>{{"sys/fs/cgroup/app.slice/cpu.max", "300000 100000\n"},
                                   {"sys/fs/cgroup/app.slice/job/cpu.max", "800000 100000\n"}},
       3},
      {"v2 nested: the cgroup's own smaller quota counts",
       v2_app + std::vector<Entry>{{"sys/fs/cgroup/app.slice/cpu.max", "300000 100000\n"},
                                   {"sys/fs/cgroup/app.slice/job/cpu.max", "100000 100000\n"}},
       1},
      {"v2 nested: max below a quota",
       v2_app + std::vector<Entry>{{"sys/fs/cgroup/app.slice/cpu.max", "400000 100000\n"},
                                   {"sys/fs/cgroup/app.slice/job/cpu.max", "max 100000\n"}},
       4},
      {"v2 garbage falls back to the parent",
       v2_app + std::vector<Entry>{{"sys/fs/cgroup/app.slice/cpu.max", "500000 100000\n"},
                                   {"sys/fs/cgroup/app.slice/job/cpu.max", "lots of CPUs\n"}},
       5},
      {"v2 unreadable falls back to the parent",
       v2_app + std::vector<Entry>{{"sys/fs/cgroup/app.slice/cpu.max", "600000 100000\n"},
                                   {"sys/fs/cgroup/app.slice/job/cpu.max", std::nullopt}},
       6},
      {"v2 unreadable alone",
       v2_app + std::vector<Entry>{{"sys/fs/cgroup/app.slice/job/cpu.max", std::nullopt}}, kNone},
      {"v2 garbage alone",
       v2_app + std::vector<Entry>{{"sys/fs/cgroup/app.slice/job/cpu.max", "\x01\x02"}}, kNone},
      {"v2 no quota files", v2_app, kNone},
      {"v2 in its own namespace: the top of the mount",
       {{"proc/self/cgroup", "0::/\n"},
        {"proc/self/mountinfo", kV2Mount},
        {"sys/fs/cgroup/cpu.max", "300000 100000\n"}},
       3},
      {"v2 mounted elsewhere",
       {{"proc/self/cgroup", "0::/job\n"},
        {"proc/self/mountinfo", "30 25 0:26 / /run/my\\040cgroups rw - cgroup2 none rw\n"},
        {"run/my cgroups/job/cpu.max", "700000 100000\n"},
        {"sys/fs/cgroup/job/cpu.max", "100000 100000\n"}},
       7},
      {"v2 without mountinfo: the usual place",
       {{"proc/self/cgroup", "0::/job\n"}, {"sys/fs/cgroup/job/cpu.max", "200000 100000\n"}},
       2},
      {"v2 with garbage mountinfo: the usual place",
       {{"proc/self/cgroup", "0::/job\n"},
        {"proc/self/mountinfo", "not a mount table\n\n- - -\n"},
        {"sys/fs/cgroup/job/cpu.max", "200000 100000\n"}},
       2},
      {"v2 a path that climbs reads the top of the mount",
       {{"proc/self/cgroup", "0::/../../elsewhere\n"},
        {"proc/self/mountinfo", kV2Mount},
        {"sys/fs/cgroup/cpu.max", "400000 100000\n"},
        {"elsewhere/cpu.max", "100000 100000\n"}},
       4},
      {"v1 quota", v1_job + cfs("sys/fs/cgroup/cpu,cpuacct/job", "250000\n"), 3},
      {"v1 no quota", v1_job + cfs("sys/fs/cgroup/cpu,cpuacct/job", "-1\n"), kNone},
      {"v1 nested",
       v1_job + cfs("sys/fs/cgroup/cpu,cpuacct", "-1\n") +
           cfs("sys/fs/cgroup/cpu,cpuacct/job", "900000\n", "300000\n"),
       3},
      {"v1 nested: the parent's",
       std::vector<Entry>{{"proc/self/cgroup", "4:cpu,cpuacct:/a/b\n"},
                          {"proc/self/mountinfo", kV1Mounts}} +
           cfs("sys/fs/cgroup/cpu,cpuacct/a", "200000\n") +
           cfs("sys/fs/cgroup/cpu,cpuacct/a/b", "-1\n"),
       2},
      {"v1 garbage period falls back to the parent",
       v1_job + cfs("sys/fs/cgroup/cpu,cpuacct", "200000\n") +
           cfs("sys/fs/cgroup/cpu,cpuacct/job", "100000\n", "often\n"),
       2},
      {"v1 period missing",
       v1_job + std::vector<Entry>{{"sys/fs/cgroup/cpu,cpuacct/job/cpu.cfs_quota_us", "100000\n"}},
       kNone},
      {"v1 unreadable quota",
       v1_job + std::vector<Entry>{{"sys/fs/cgroup/cpu,cpuacct/job/cpu.cfs_quota_us", std::nullopt},
                                   {"sys/fs/cgroup/cpu,cpuacct/job/cpu.cfs_period_us", "100000\n"}},
       kNone},
      {"v1 mount from mountinfo, not the usual place",
       std::vector<Entry>{
           {"proc/self/cgroup", "3:cpu:/job\n"},
           {"proc/self/mountinfo", "37 36 0:33 / /cg/cpu rw shared:1 - cgroup cgroup rw,cpu\n"}} +
           cfs("cg/cpu/job", "500000\n") + cfs("sys/fs/cgroup/cpu/job", "100000\n"),
       5},
      {"v1 with a container's own hierarchy mounted",
       {{"proc/self/cgroup", "4:cpu,cpuacct:/docker/abc\n"},
        {"proc/self/mountinfo",
         "37 36 0:33 /docker/abc /sys/fs/cgroup/cpu,cpuacct ro - cgroup cgroup ro,cpu,cpuacct\n"},
        {"sys/fs/cgroup/cpu,cpuacct/cpu.cfs_quota_us", "200000\n"},
        {"sys/fs/cgroup/cpu,cpuacct/cpu.cfs_period_us", "100000\n"}},
       2},
      {"v1 a cgroup outside the mounted part reads the top of the mount",
       {{"proc/self/cgroup", "4:cpu,cpuacct:/other\n"},
        {"proc/self/mountinfo",
         "37 36 0:33 /docker/abc /sys/fs/cgroup/cpu,cpuacct ro - cgroup cgroup ro,cpu,cpuacct\n"},
        {"sys/fs/cgroup/cpu,cpuacct/cpu.cfs_quota_us", "500000\n"},
        {"sys/fs/cgroup/cpu,cpuacct/cpu.cfs_period_us", "100000\n"},
        {"sys/fs/cgroup/cpu,cpuacct/other/cpu.cfs_quota_us", "100000\n"},
        {"sys/fs/cgroup/cpu,cpuacct/other/cpu.cfs_period_us", "100000\n"}},
       5},
      {"v1 without mountinfo: cpu,cpuacct",
       std::vector<Entry>{{"proc/self/cgroup", "4:cpu,cpuacct:/job\n"}} +
           cfs("sys/fs/cgroup/cpu,cpuacct/job", "400000\n"),
       4},
      {"v1 without mountinfo: cpu",
       std::vector<Entry>{{"proc/self/cgroup", "4:cpu:/job\n"}} +
           cfs("sys/fs/cgroup/cpu/job", "300000\n"),
       3},
      {"v1 cpuset and cpuacct are not cpu",
       std::vector<Entry>{{"proc/self/cgroup", "5:cpuset:/job\n2:cpuacct:/job\n"}} +
           cfs("sys/fs/cgroup/cpu,cpuacct/job", "100000\n") +
           cfs("sys/fs/cgroup/cpu/job", "100000\n"),
       kNone},
      {"hybrid: v1's cpu quota, v2 without cpu.max",
       {{"proc/self/cgroup", "4:cpu:/\n0::/\n"},
        {"proc/self/mountinfo",
         "37 36 0:33 / /sys/fs/cgroup/cpu rw - cgroup cgroup rw,cpu\n"
         "46 36 0:42 / /sys/fs/cgroup/unified rw - cgroup2 cgroup2 rw\n"},
        {"sys/fs/cgroup/cpu/cpu.cfs_quota_us", "400000\n"},
        {"sys/fs/cgroup/cpu/cpu.cfs_period_us", "100000\n"}},
       4},
      {"hybrid: the smaller of both",
       {{"proc/self/cgroup", "4:cpu:/\n0::/\n"},
        {"proc/self/mountinfo",
         "37 36 0:33 / /sys/fs/cgroup/cpu rw - cgroup cgroup rw,cpu\n"
         "46 36 0:42 / /sys/fs/cgroup/unified rw - cgroup2 cgroup2 rw\n"},
        {"sys/fs/cgroup/cpu/cpu.cfs_quota_us", "400000\n"},
        {"sys/fs/cgroup/cpu/cpu.cfs_period_us", "100000\n"},
        {"sys/fs/cgroup/unified/cpu.max", "300000 100000\n"}},
       3},
      {"no /proc/self/cgroup", {{"sys/fs/cgroup/cpu.max", "100000 100000\n"}}, kNone},
      {"unreadable /proc/self/cgroup",
       {{"proc/self/cgroup", std::nullopt}, {"sys/fs/cgroup/cpu.max", "100000 100000\n"}},
       kNone},
      {"garbage /proc/self/cgroup",
       {{"proc/self/cgroup", "cgroups? here?\n"}, {"sys/fs/cgroup/cpu.max", "100000 100000\n"}},
       kNone},
      {"nothing at all", {}, kNone},
  };
  for (const Tree& tree : trees) {
    const casework::context name(tree.name);
    // Made anew for each tree, since a quota file left from an earlier tree could be found by a
    // later one.
    const casework::testing::ScratchDir scratch("casework_cgroup_");
    write_tree(scratch.dir(), tree.entries);
    // The scratch folder stands in for "/". The mount points in mountinfo are absolute, so they
    // have to be looked up below this root; taken as they are, they would lead to the cgroups of
    // the machine running the tests.
    casework::soft::eq(cgroup_cpu_quota(scratch.dir()), tree.cpus);
  }
}

}  // namespace
}  // namespace cgroup_cpu_quota
