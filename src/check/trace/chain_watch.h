#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "check/trace/tracer.h"
#include "platform/check_windows.h"

// What the trace sees beside the launcher: every process that starts while it runs, whoever
// started it, the windows they show, and at the end which of them the launcher's wait covered.
// It only looks (the process list and the desktop, at each look), and tells what it saw and when:
// a process that lives less than one look may not be seen at all. Nothing of it is a verdict: the
// trace's exit code stays the launcher's own.
namespace check {

struct WatchOptions {
    // A window of the chain that stays this long while the chain is idle (uses under 1 % of a
    // processor) is named as waiting for a person.
    double personWaitS = 30.0;
    // The time between looks, for what the summary says a look can miss.
    double lookS = kLookEveryMs / 1000.0;
};

// How the watch tells what it saw as it happens: a line, without its end.
using WatchSink = std::function<void(const std::string& line)>;

class ChainWatch {
public:
    ChainWatch(platform::CheckWindows& windows, const WatchOptions& options, WatchSink sink);

    // What runs before the launcher starts: none of it started during the run. It looks at the
    // desktop first, so that what that look starts (Wine's desktop program) runs before it.
    void Baseline();
    // One look, seconds after the launcher's start; launcher is its process identifier.
    void Look(double seconds, std::uint32_t launcher);
    // When the launcher wrote its marker, or ended without one (it crashed, or was no launcher):
    // what still ran then outlived its wait.
    void MarkerAt(double seconds);
    void EndedWithoutMarkerAt(double seconds);
    // Why no installer started, as the launcher said it (its line that it starts none on this
    // Windows, or that its start failed): the summary's verdict, first.
    void NoInstaller(const std::string& launcherSaid);
    // The trace was stopped before the launcher ended, at that time.
    void StoppedAt(double seconds);
    // The launcher handed the installer its silent switches, as it said in this line.
    void SilentSwitchesGiven(const std::string& launcherSaid);
    // The summary, a line each: the chain as a tree with each process's life, what the
    // launcher's rule covered and what it did not, what outlived the marker, what started
    // outside the chain, and what was seen at one look only.
    std::vector<std::string> Summary() const;

    // Whether a window of the chain was named as waiting for a person.
    bool ChainWaited() const;

    // Whether the launcher's wait covers a process of that name: setup.exe, or a name ending in
    // .tmp, in any case.

private:
    struct Seen {
        std::uint32_t pid = 0;
        std::uint32_t parentPid = 0;
        std::string name;
        std::string path;
        double firstS = 0;                 // the look that first saw it
        std::optional<double> endedS;      // the first look that no longer saw it
        int looks = 0;
        bool inChain = false;
        bool parentUnseen = false;  // its parent started and ended between two looks
        bool told = false;          // its start was told: once its name was known
        platform::FileTime processorTime = 0;  // as last told
        bool counted = false;
    };
    struct Window {
        platform::TopWindow window;
        platform::DialogParts dialog;
        std::string owner;  // "SETUP.EXE (pid 300)"
        bool inChain = false;  // its program is of the chain
        bool hidden = false;   // there, but not shown: no person can see it
        bool namedHidden = false;  // it was hidden when it was named as waiting for a person
        bool told = false;  // its showing (or, hidden a while, its being there) was told
        double shownS = 0;
        std::optional<double> goneS;
        bool named = false;
    };

    Seen* Find(std::uint32_t pid);
    const Seen* Find(std::uint32_t pid) const;
    std::string Named(const Seen& seen) const;
    // A look's steps, in their order.
    std::vector<std::uint32_t> LookAtProcesses(double seconds,
                                               const std::vector<platform::RunningProcess>& processes);
    void LookAtWindows(double seconds);
    void CountTheChainsWork(double seconds, const std::vector<std::uint32_t>& running);
    void NameWindowsWaitingForAPerson(double seconds);
    void Started(Seen& seen, std::uint32_t launcher);
    void TellStart(Seen& seen);
    void CountWork(double seconds, const std::vector<std::uint32_t>& running);
    void Say(double seconds, const std::string& text);
    void Tree(std::vector<std::string>& lines, const Seen& seen, int depth) const;
    std::string Life(const Seen& seen) const;
    // The covered ancestor of the chain that outlived a process the launcher's rule does not
    // cover, and so held the launcher's wait for it; nullptr where none did.
    const Seen* WaitedThrough(const Seen& seen) const;

    platform::CheckWindows& windows_;
    WatchOptions options_;
    WatchSink sink_;
    std::set<std::uint32_t> baseline_;
    std::map<std::uint32_t, std::string> baselineNames_;
    std::vector<Seen> seen_;  // in the order first seen; an identifier given out again is new
    std::map<std::uint64_t, Window> shown_;
    std::set<std::uint64_t> unanswered_;  // hidden windows with nothing to answer: no one's
    std::optional<double> markerS_;
    bool markerWritten_ = true;
    std::optional<double> stoppedS_;
    std::string noInstaller_;
    std::string silentStart_;
    std::uint32_t launcher_ = 0;
    double quietSinceS_ = 0;                // since when the chain has been idle
    platform::FileTime quietWork_ = 0;      // the processor time it has used since
    bool counting_ = false;                 // a window of the chain showed at the last look
    std::uint32_t self_ = 0;                // launchcheck's own process
    // Looks whose process list, processor times or windows could not be read, and the first
    // error: what they did not see is not known.
    int looks_ = 0, failedLooks_ = 0;
    platform::WinError lookError_ = 0;
    platform::WinError baselineError_ = 0;
};

}  // namespace check
