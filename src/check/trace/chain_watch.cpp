#include "check/trace/chain_watch.h"

#include <algorithm>

#include "check/selftest/expectation.h"
#include "check/common/text.h"
#include "check/common/windows_text.h"

namespace check {
namespace {

// The parent Windows gives a program that no program started (one started from outside Windows,
// such as a program Wine starts for a Unix one).
constexpr std::uint32_t kNoParent = 0;

std::string Seconds(double seconds) { return FixedText(seconds, 2) + " s"; }

// How much of a window's text a line gives: a wizard's page may hold a licence.
constexpr std::size_t kMostTextShown = 240;

std::string Quoted(const std::string& text) {
    std::string flat = text.size() > kMostTextShown ? text.substr(0, kMostTextShown) : text;
    for (char& c : flat) {
        if (c == '\r' || c == '\n') c = ' ';
    }
    return "\"" + flat + (text.size() > kMostTextShown ? "...\"" : "\"");
}

std::string Buttons(const platform::DialogParts& window) {
    std::string text;
    for (const std::string& button : window.buttons) {
        std::string caption;
        for (const char c : button) {
            if (c != '&') caption += c;
        }
        text += (text.empty() ? " [" : ", ") + caption;
    }
    return text.empty() ? text : text + "]";
}

// A window as every line names it: caption, class (two windows of one program may share a
// caption) and owner.
std::string WindowNamed(const platform::TopWindow& window, const std::string& owner) {
    return "window " + Quoted(window.caption) + " (" + window.className + ") of " + owner;
}

// How long a hidden window must stay so to be told: a window is made hidden, and a box shows
// within a look of its making (under an emulator it may take longer, and is told hidden first,
// then shown).
constexpr double kHiddenForS = 1.0;

// Whether a person sees a window: shown, and of a size on the screen (an engine's own application
// window, shown but of no size, shows nothing).
bool OnScreen(const platform::TopWindow& window) {
    return window.visible && window.width > 0 && window.height > 0;
}

// Whether a person could answer a window: it has a size on the screen and a button to press.
bool Answerable(const platform::TopWindow& window, const platform::DialogParts& dialog) {
    return window.width > 0 && window.height > 0 && !dialog.buttons.empty();
}

}  // namespace

ChainWatch::ChainWatch(platform::CheckWindows& windows, const WatchOptions& options,
                       WatchSink sink)
    : windows_(windows), options_(options), sink_(std::move(sink)) {}

void ChainWatch::Baseline() {
    self_ = windows_.ThisProcess();
    windows_.TopWindows();
    const auto list = windows_.Processes();
    baselineError_ = list.error;
    for (const platform::RunningProcess& process : list.value) {
        baseline_.insert(process.pid);
        baselineNames_[process.pid] = UpperAscii(process.name);
    }
}

ChainWatch::Seen* ChainWatch::Find(std::uint32_t pid) {
    for (auto it = seen_.rbegin(); it != seen_.rend(); ++it) {
        if (it->pid == pid) return &*it;
    }
    return nullptr;
}

const ChainWatch::Seen* ChainWatch::Find(std::uint32_t pid) const {
    for (auto it = seen_.rbegin(); it != seen_.rend(); ++it) {
        if (it->pid == pid) return &*it;
    }
    return nullptr;
}

std::string ChainWatch::Named(const Seen& seen) const {
    return seen.name + " (pid " + std::to_string(seen.pid) + ")";
}

void ChainWatch::Say(double seconds, const std::string& text) {
    sink_("+" + Seconds(seconds) + "  " + text);
}

void ChainWatch::Started(Seen& seen, std::uint32_t launcher) {
    const Seen* parent = Find(seen.parentPid);
    // A parent first seen after the child is another process that got its identifier since.
    if (parent != nullptr && (parent == &seen || parent->firstS > seen.firstS)) parent = nullptr;
    if (seen.pid == launcher) {
        seen.inChain = true;
    } else if (parent != nullptr) {
        seen.inChain = parent->inChain;
    } else if (seen.parentPid != kNoParent && baseline_.count(seen.parentPid) == 0) {
        // Its parent came and went between two looks: the chain is the likelier, as the
        // launcher's descendants start most of what starts during the run.
        seen.parentUnseen = true;
        seen.inChain = true;
    }
}

void ChainWatch::TellStart(Seen& seen) {
    seen.told = true;
    const Seen* parent = seen.parentUnseen ? nullptr : Find(seen.parentPid);
    std::string by;
    if (parent != nullptr && parent->pid != seen.pid) {
        by = Named(*parent);
    } else if (baseline_.count(seen.parentPid) != 0) {
        by = baselineNames_[seen.parentPid] + " (pid " + std::to_string(seen.parentPid) + ")";
    } else {
        by = "pid " + std::to_string(seen.parentPid) + ", which lived less than a look";
    }
    Say(seen.firstS, "started " + Named(seen) + " by " + by +
                         (seen.path.empty() ? std::string() : ": " + seen.path));
}

void ChainWatch::CountWork(double seconds, const std::vector<std::uint32_t>& running) {
    // What the processes used of the processor since the last look; a process Windows would not
    // tell of this time keeps the time it told last.
    platform::FileTime worked = 0;
    const auto times = windows_.ProcessorTimes(running);
    if (!times.ok()) {
        // Nothing is known of this look's work: the chain is not taken as idle.
        if (lookError_ == 0) lookError_ = times.error;
        ++failedLooks_;
        quietSinceS_ = seconds;
        quietWork_ = 0;
        return;
    }
    const std::map<std::uint32_t, platform::FileTime>& used = times.value;
    for (Seen& seen : seen_) {
        const auto told = used.find(seen.pid);
        if (seen.endedS || told == used.end()) continue;
        // A process's first count is no work of the look's; one whose threads ended counts less.
        if (seen.counted && told->second > seen.processorTime) {
            worked += told->second - seen.processorTime;
        }
        seen.processorTime = told->second;
        seen.counted = true;
    }
    // A chain blocked on a box that waits for a person is idle, but rarely uses no processor time
    // at all: a timer of the box's program, or (under Wine) the launcher reading the installer's
    // memory at each of its passes, now and then costs the installer a clock tick. The chain is
    // idle while it has used, since it went idle, under a hundredth of a processor and a little
    // slack for the tick a look may have just caught.
    quietWork_ += worked;
    const double idleShare = 0.01;
    const platform::FileTime slack = 2 * platform::kFileTimePerSecond / 64;  // two clock ticks
    const double allowed = idleShare * (seconds - quietSinceS_) * platform::kFileTimePerSecond;
    if (static_cast<double>(quietWork_) > allowed + static_cast<double>(slack)) {
        quietSinceS_ = seconds;
        quietWork_ = 0;
    }
}

void ChainWatch::Look(double seconds, std::uint32_t launcher) {
    launcher_ = launcher;
    ++looks_;
    const auto list = windows_.Processes();
    if (!list.ok()) {
        if (lookError_ == 0) lookError_ = list.error;
        ++failedLooks_;
        return;
    }
    const std::vector<std::uint32_t> running = LookAtProcesses(seconds, list.value);
    LookAtWindows(seconds);
    CountTheChainsWork(seconds, running);
    NameWindowsWaitingForAPerson(seconds);
}

// Tells each process that started and ended since the last look; gives those of the chain that
// run now, the launcher apart.
std::vector<std::uint32_t> ChainWatch::LookAtProcesses(
    double seconds, const std::vector<platform::RunningProcess>& processes) {
    const std::uint32_t launcher = launcher_;
    std::set<std::uint32_t> present;
    for (const platform::RunningProcess& process : processes) {
        present.insert(process.pid);
        Seen* seen = Find(process.pid);
        if (seen == nullptr || seen->endedS) {
            if (seen == nullptr && baseline_.count(process.pid) != 0) continue;
            Seen fresh;
            fresh.pid = process.pid;
            fresh.parentPid = process.parentPid;
            const platform::ProcessDetails details = windows_.Details(process.pid);
            fresh.path = details.path;
            fresh.firstS = seconds;
            seen_.push_back(fresh);
            seen = &seen_.back();
            Started(*seen, launcher);
        }
        ++seen->looks;
        // A process just started may not have its name and path yet: a later look reads them,
        // and its start is told then, with the time it was first seen.
        if (seen->name.empty()) seen->name = UpperAscii(process.name);
        if (seen->path.empty()) seen->path = windows_.Details(process.pid).path;
        if (seen->name.empty() && !seen->path.empty()) {
            seen->name = UpperAscii(seen->path.substr(seen->path.rfind('\\') + 1));
        }
        if (!seen->told && !seen->name.empty()) TellStart(*seen);
    }
    // What the looks no longer see has ended, a look ago at most.
    std::vector<std::uint32_t> running;
    for (Seen& seen : seen_) {
        if (seen.endedS) continue;
        if (present.count(seen.pid) == 0) {
            seen.endedS = seconds;
            if (seen.name.empty()) seen.name = "a program whose name no look read";
            if (!seen.told) TellStart(seen);
            Say(seconds, "ended " + Named(seen) + ", " + Seconds(seconds - seen.firstS) +
                             " after it was first seen");
            continue;
        }
        // The chain's idle time is the chain's alone: another program's work is not its.
        if (seen.pid != launcher && seen.inChain) running.push_back(seen.pid);
    }
    return running;
}

void ChainWatch::LookAtWindows(double seconds) {
    // The windows of the processes seen: those a person sees, and hidden ones a person would
    // have to answer, which no one at this machine can see (an installer started hidden that
    // honours it with its wizard). A window is made hidden and shows once it is whole (a box
    // holds every button it might need until then): a hidden one is told only once it has stayed
    // hidden a while, and a hidden one with nothing to answer is no one's.
    const std::vector<platform::TopWindow> windows = windows_.TopWindows();
    std::set<std::uint64_t> there;
    for (const platform::TopWindow& window : windows) {
        const Seen* owner = Find(window.pid);
        if (owner == nullptr || owner->endedS) continue;
        if (unanswered_.count(window.id) != 0) {
            if (!OnScreen(window)) continue;
            unanswered_.erase(window.id);  // shown now: a person sees it
        }
        auto known = shown_.find(window.id);
        if (known == shown_.end() || known->second.goneS) {
            Window fresh;
            fresh.window = window;
            fresh.owner = Named(*owner);
            fresh.inChain = owner->inChain;
            fresh.shownS = seconds;
            fresh.hidden = !OnScreen(window);
            known = shown_.insert_or_assign(window.id, fresh).first;
        }
        there.insert(window.id);
        Window& seen = known->second;
        const bool hidden = !OnScreen(window);
        if (!seen.told) {
            if (hidden && seconds - seen.shownS < kHiddenForS) continue;
            seen.window = window;
            seen.hidden = hidden;
            seen.dialog = windows_.ReadDialog(window.id);
            if (hidden && !Answerable(window, seen.dialog)) {
                unanswered_.insert(window.id);
                shown_.erase(known);
                continue;
            }
            seen.told = true;
            if (!hidden) seen.shownS = seconds;
            Say(seconds, WindowNamed(window, seen.owner) +
                             (hidden ? " is there, hidden" : " shows") +
                             (seen.dialog.text.empty() ? std::string()
                                                       : ": " + Quoted(seen.dialog.text)) +
                             Buttons(seen.dialog));
            continue;
        }
        if (seen.hidden != hidden) {
            seen.hidden = hidden;
            if (!hidden) {
                // Shown again: what it says now.
                seen.window = window;
                seen.dialog = windows_.ReadDialog(window.id);
            }
            Say(seconds, WindowNamed(window, seen.owner) +
                             (hidden ? " is hidden now" : " shows now") + ", " +
                             Seconds(seconds - seen.shownS) + " after it was first seen" +
                             (hidden || seen.dialog.text.empty()
                                  ? std::string()
                                  : ": " + Quoted(seen.dialog.text)) +
                             (hidden ? std::string() : Buttons(seen.dialog)));
        }
    }
    for (auto entry = shown_.begin(); entry != shown_.end();) {
        Window& window = entry->second;
        if (window.goneS || there.count(entry->first) != 0) {
            ++entry;
            continue;
        }
        if (!window.told) {
            entry = shown_.erase(entry);  // made and gone unseen
            continue;
        }
        window.goneS = seconds;
        Say(seconds, WindowNamed(window.window, window.owner) + " is gone, " +
                         Seconds(seconds - window.shownS) + " after it was first seen");
        ++entry;
    }
}

void ChainWatch::CountTheChainsWork(double seconds, const std::vector<std::uint32_t>& running) {
    // What the chain used of the processor tells whether a window of it waits for a person, and
    // matters only while one is there: the count (a look at every thread of the system, the
    // dearest part of a look) is taken then alone. A hidden window not yet told counts from the
    // look it was first seen: it is named the set time after that, as a shown one is.
    const bool chainShows = std::any_of(shown_.begin(), shown_.end(), [](const auto& entry) {
        return entry.second.inChain && !entry.second.goneS;
    });
    if (chainShows && !counting_) {
        // Nothing was counted before: the chain is idle from this look on as far as anyone knows.
        quietSinceS_ = seconds;
        quietWork_ = 0;
        for (Seen& seen : seen_) seen.counted = false;
    }
    counting_ = chainShows;
    if (chainShows) CountWork(seconds, running);
}

void ChainWatch::NameWindowsWaitingForAPerson(double seconds) {
    for (auto& entry : shown_) {
        Window& seen = entry.second;
        if (seen.goneS || !seen.told) continue;
        const double since = seen.shownS > quietSinceS_ ? seen.shownS : quietSinceS_;
        // Only the chain's windows that a person could answer: a program outside it is none of
        // the launcher's to wait for, and a window without a button (an engine's own window of no
        // size, a frame) asks nothing of anyone.
        if (seen.inChain && Answerable(seen.window, seen.dialog) && !seen.named &&
            seconds - since >= options_.personWaitS) {
            seen.named = true;
            seen.namedHidden = seen.hidden;
            Say(seconds, "waiting for a person: the " + std::string(seen.hidden ? "hidden " : "") +
                             "window " + Quoted(seen.window.caption) + " (" +
                             seen.window.className + ") of " + seen.owner + " has stayed " +
                             Seconds(seconds - seen.shownS) +
                             " while the chain used under 1 % of a processor for " +
                             Seconds(seconds - quietSinceS_) +
                             (seen.dialog.text.empty() ? std::string()
                                                       : "; it says " + Quoted(seen.dialog.text)) +
                             Buttons(seen.dialog) +
                             (seen.hidden ? "; it is hidden: no one at this machine can see it, "
                                            "and"
                                          : ";") +
                             " an unattended run will not go on");
        }
    }
}

void ChainWatch::MarkerAt(double seconds) {
    if (!markerS_) markerS_ = seconds;
}

void ChainWatch::EndedWithoutMarkerAt(double seconds) {
    if (markerS_) return;
    markerS_ = seconds;
    markerWritten_ = false;
}

void ChainWatch::NoInstaller(const std::string& launcherSaid) { noInstaller_ = launcherSaid; }

bool ChainWatch::ChainWaited() const {
    return std::any_of(shown_.begin(), shown_.end(), [](const auto& entry) {
        return entry.second.named && entry.second.inChain;
    });
}

void ChainWatch::SilentSwitchesGiven(const std::string& launcherSaid) {
    silentStart_ = launcherSaid;
}

void ChainWatch::StoppedAt(double seconds) {
    if (!stoppedS_) stoppedS_ = seconds;
}

const ChainWatch::Seen* ChainWatch::WaitedThrough(const Seen& seen) const {
    if (!seen.endedS) return nullptr;
    const Seen* child = &seen;
    for (int depth = 0; depth < 64; ++depth) {
        const Seen* parent = child->parentUnseen ? nullptr : Find(child->parentPid);
        if (parent == nullptr || parent == child || !parent->inChain ||
            parent->firstS > child->firstS) {
            return nullptr;
        }
        // The launcher waits for a covered process while it runs: what ended before it did was
        // waited for with it.
        if (parent->pid != launcher_ && LauncherWaitsFor(parent->name) &&
            (!parent->endedS || *parent->endedS >= *seen.endedS)) {
            return parent;
        }
        child = parent;
    }
    return nullptr;
}

std::string ChainWatch::Life(const Seen& seen) const {
    std::string life = Seconds(seen.firstS) + (seen.endedS ? " to " + Seconds(*seen.endedS)
                                                           : std::string(" on, still running"));
    if (seen.pid != launcher_) {
        const Seen* through = LauncherWaitsFor(seen.name) ? nullptr : WaitedThrough(seen);
        life += LauncherWaitsFor(seen.name) ? ", waited for by its name"
                : through != nullptr
                    ? ", waited for through " + Named(*through) + ", which outlived it"
                    : ", not waited for: its name is neither setup.exe nor *.tmp";
    }
    return life;
}

void ChainWatch::Tree(std::vector<std::string>& lines, const Seen& seen, int depth) const {
    lines.push_back("  " + std::string(static_cast<std::size_t>(depth) * 2, ' ') + Named(seen) +
                    ": " + Life(seen));
    for (const Seen& child : seen_) {
        if (&child == &seen || child.parentPid != seen.pid || !child.inChain ||
            child.parentUnseen || child.firstS < seen.firstS) {
            continue;
        }
        Tree(lines, child, depth + 1);
    }
}

std::vector<std::string> ChainWatch::Summary() const {
    std::vector<std::string> lines;
    lines.push_back("summary: the installer chain as the trace saw it, looking every " +
                    Seconds(options_.lookS) +
                    " (a process that lives less than a look may not be seen at all):");
    const Seen* root = Find(launcher_);
    if (root != nullptr) Tree(lines, *root, 0);
    // What was started by a process that came and went between two looks, under that process.
    std::set<std::uint32_t> unseen;
    for (const Seen& seen : seen_) {
        if (!seen.inChain || !seen.parentUnseen || !unseen.insert(seen.parentPid).second) continue;
        lines.push_back("  pid " + std::to_string(seen.parentPid) +
                        ", which no look saw (it lived less than a look), started:");
        for (const Seen& child : seen_) {
            if (child.parentUnseen && child.parentPid == seen.parentPid) Tree(lines, child, 2);
        }
    }
    std::vector<std::string> findings;
    const double marker = markerS_.value_or(0);
    for (const Seen& seen : seen_) {
        if (seen.pid == launcher_ || !seen.inChain || !markerS_ || seen.firstS > marker) continue;
        if (!seen.endedS || *seen.endedS > marker) {
            findings.push_back(
                "summary: " + Named(seen) + " was still running when " +
                (markerWritten_ ? "the marker was written (" + Seconds(marker) +
                                      "): the launcher did not wait for it: if the installation "
                                      "needs it, the marker came too early"
                                : "the launcher ended without writing its marker (" +
                                      Seconds(marker) + "): the launcher did not wait for it"));
        }
    }
    for (const Seen& seen : seen_) {
        if (seen.pid != launcher_ && seen.inChain && !LauncherWaitsFor(seen.name) &&
            (seen.endedS && *seen.endedS <= marker) && WaitedThrough(seen) == nullptr) {
            findings.push_back("summary: " + Named(seen) + " is not covered by the launcher's "
                               "rule (setup.exe, *.tmp): it ended before the marker, but the "
                               "launcher would not have waited for it");
        }
    }
    // The launcher's wait is held to the chain alone: the rest is told apart from it.
    const bool chainCovered = findings.empty();
    // The verdict first: no installer at all, and every window that waited for a person.
    std::vector<std::string> verdict;
    if (!noInstaller_.empty()) {
        verdict.push_back("summary: no installer started: the launcher said \"" + noInstaller_ +
                          "\"");
    }
    for (const auto& entry : shown_) {
        const Window& window = entry.second;
        if (!window.named) continue;
        verdict.push_back(
            "summary: a " + std::string(window.namedHidden ? "hidden " : "") +
            "window waited for a person: " + Quoted(window.window.caption) + " (" +
            window.window.className + ") of " + window.owner + ", first seen at " +
            Seconds(window.shownS) +
            (window.goneS ? ", gone at " + Seconds(*window.goneS)
             : stoppedS_  ? ", still there when the trace was stopped (" + Seconds(*stoppedS_) + ")"
                          : std::string(", still there at the end")) +
            (window.dialog.text.empty() ? std::string() : "; it says " + Quoted(window.dialog.text)));
    }
    // A window of the chain that waited for a person although the installer got the silent
    // switches: the installer does not take them as silent, and the launcher's are fixed.
    const bool chainWaited = ChainWaited();
    if (chainWaited && !silentStart_.empty()) {
        verdict.push_back("summary: the installer was given the silent switches (the launcher "
                          "said \"" + silentStart_ + "\") and still waited for a person: it does "
                          "not take them as silent. The launcher's switches are fixed: put a "
                          "wrapper named Setup.exe beside launch.exe that runs the installer with "
                          "its own silent switch and waits for it (docs/deploying.md, \"A window "
                          "that waits for a person\")");
    }
    findings.insert(findings.begin(), verdict.begin(), verdict.end());
    for (const Seen& seen : seen_) {
        if (seen.inChain) continue;
        const Seen* parent = Find(seen.parentPid);
        const std::string by =
            seen.parentPid == self_ ? "launchcheck's own look at the desktop (pid " +
                                          std::to_string(self_) + ")"
            : parent != nullptr ? Named(*parent)
            : baselineNames_.count(seen.parentPid) != 0
                ? baselineNames_.at(seen.parentPid) + " (pid " + std::to_string(seen.parentPid) +
                      ")"
                : "pid " + std::to_string(seen.parentPid);
        const bool atMarker = markerS_ && seen.firstS <= marker &&
                              (!seen.endedS || *seen.endedS > marker);
        findings.push_back("summary: outside the chain, started during the run: " + Named(seen) +
                           " by " + by + ", " + Seconds(seen.firstS) +
                           (seen.endedS ? " to " + Seconds(*seen.endedS) : std::string(" on")) +
                           (atMarker ? ", still running at the marker" : "") +
                           "; not the launcher's to wait for");
    }
    std::string once;
    for (const Seen& seen : seen_) {
        if (seen.looks == 1 && seen.endedS) once += (once.empty() ? "" : ", ") + Named(seen);
    }
    if (!once.empty()) {
        findings.push_back("summary: seen at one look only: " + once +
                           " (each lived less than two looks; one that lives less than a look "
                           "may not be seen at all)");
    }
    if (baselineError_ != 0) {
        findings.push_back("summary: the process list before the run could not be read (" +
                           ErrorText(windows_, baselineError_) + "): what ran before it is taken as "
                           "started during the run");
    }
    if (failedLooks_ != 0) {
        findings.push_back("summary: " + std::to_string(failedLooks_) + " of " +
                           std::to_string(looks_) + " looks could not be read (" +
                           ErrorText(windows_, lookError_) + "): what they would have seen is not known");
    }
    if (chainCovered && verdict.empty() && failedLooks_ == 0 && baselineError_ == 0) {
        findings.push_back("summary: the launcher waited for every process the run started");
    }
    lines.insert(lines.end(), findings.begin(), findings.end());
    return lines;
}

}  // namespace check
