/*
 * Turns the record of a finished run into named items, each passed or failed with its evidence in
 * words. Judge works out the expectation from the machine's version and hands it, with the record,
 * to one function per item; JudgeBoxes does the same for the message boxes seen in debug mode.
 * Nothing here looks at the live system, so the record must be complete beforehand. Times are
 * seconds since the launcher's start but come from two clocks, which is why the limits allow for
 * clock ticks.
 */
#include "check/selftest/judge.h"

#include "check/common/text.h"

namespace check {
namespace {

// The length is given because the text ends in a NUL that belongs to the marker: nine characters
// and the NUL make ten bytes, and without the length the string would stop at nine.
const std::string kMarker("finish !!\0", 10);

std::string Seconds(double value) { return FixedText(value, 2) + " s"; }

// The unsigned number at the start of text, and where it ends; false when there is none.
bool ReadNumber(const std::string& text, std::size_t& at, unsigned& number) {
    const std::size_t start = at;
    number = 0;
    while (at < text.size() && text[at] >= '0' && text[at] <= '9') {
        number = number * 10 + static_cast<unsigned>(text[at++] - '0');
    }
    // An unmoved position means that no digit was there. In "5.1" read from 0, number becomes 5
    // and at stops at 1, on the dot.
    return at > start;
}

// Reads a fixed text at a position; false when it is not there.
bool ReadText(const std::string& text, std::size_t& at, const char* expected) {
    const std::string wanted = expected;
    // The position moves only on a match, so after a failure it still points at the text that did
    // not fit. It must not lie beyond the end of text, where compare throws.
    if (text.compare(at, wanted.size(), wanted) != 0) return false;
    at += wanted.size();
    return true;
}

// "Windows 5.1, product type 1, no WOW64: kind 5 (Windows XP)" read back; false when the line
// does not say a version and a kind.
struct VersionLine {
    unsigned major = 0, minor = 0, productType = 0, kind = 0;
    std::optional<bool> wow64;
};

// The fields up to the product type are read strictly in order, while the kind is searched for, so
// that the WOW64 wording between them may vary or be absent. The example above gives 5, 1, type 1,
// WOW64 false and kind 5. On false, line may be partly filled and must not be used.
bool ReadVersionLine(const std::string& text, VersionLine& line) {
    std::size_t at = 0;
    if (!ReadText(text, at, "Windows ") || !ReadNumber(text, at, line.major) ||
        !ReadText(text, at, ".") || !ReadNumber(text, at, line.minor) ||
        !ReadText(text, at, ", product type ") || !ReadNumber(text, at, line.productType)) {
        return false;
    }
    std::size_t kind = text.find(": kind ");
    if (kind == std::string::npos) return false;
    // Seven is the length of ": kind ", so the position now stands on the number.
    kind += 7;
    if (!ReadNumber(text, kind, line.kind)) return false;
    // The search for WOW64 stops at the kind's number, so the Windows name in brackets after it
    // has no say. When neither wording is found, wow64 stays empty, which means "not told" and not
    // "no".
    const std::string told = text.substr(0, kind);
    if (told.find(", no WOW64") != std::string::npos) {
        line.wow64 = false;
    } else if (told.find(", WOW64") != std::string::npos) {
        line.wow64 = true;
    }
    return true;
}

std::string FolderAsCurrent(const std::string& folder) {
    // The current directory has no trailing backslash except at a drive's root.
    return folder.size() > 3 && folder.back() == '\\' ? folder.substr(0, folder.size() - 1)
                                                      : folder;
}

Item VersionItem(const RunRecord& run, const Expectation& expected) {
    const std::string mine = Describe(run.machine) + ": kind " + std::to_string(expected.kind) +
                             " (" + expected.name + ")";
    const TraceLine* told = FindLine(run.trace, "Windows ");
    VersionLine line;
    if (told == nullptr || !ReadVersionLine(told->text, line)) {
        return {"version", false, "the launcher told no version; this check reads " + mine};
    }
    // Each number must agree, but a launcher that did not mention WOW64 is not failed for that.
    const bool agrees = line.major == run.machine.major && line.minor == run.machine.minor &&
                        line.productType == run.machine.productType &&
                        (!line.wow64 || *line.wow64 == run.machine.wow64) &&
                        line.kind == expected.kind;
    return {"version", agrees, "the launcher: \"" + told->text + "\"; this check: " + mine};
}

Item StartItem(const RunRecord& run, const Expectation& expected) {
    const std::string kind = "kind " + std::to_string(expected.kind);
    // The launcher's whole sentence is compared, not just its kind. For kind 5 it must read "kind
    // 5 starts the installer and waits for it by the process-status library".
    const std::string plan =
        expected.startsInstaller
            ? kind + " starts the installer and waits for it by " + WatchMethodText(expected.method)
            : kind + " starts no installer: only the pause and the marker follow";
    const TraceLine* said = FindLine(run.trace, "kind ");
    const bool planned = said != nullptr && said->text == plan;
    // Whether Setup.exe started is taken from the installer's own log and not from the launcher's
    // word, so a launcher that announces the right plan without carrying it out still fails.
    const bool started = !run.starts.empty();
    const std::string saidText = said != nullptr ? "\"" + said->text + "\"" : "nothing";
    if (expected.startsInstaller) {
        return {"start", planned && started,
                std::string(started ? "Setup.exe started, as " : "Setup.exe never started, though ") +
                    expected.name + " requires it to; the launcher planned " + saidText};
    }
    return {"start", planned && !started,
            std::string(started ? "Setup.exe started" : "nothing started") + ", where " +
                expected.name + " requires nothing to start; the launcher planned " + saidText};
}

// Passing takes two proofs: the launcher ended later than the helper, and its trace named the
// helper as something it waited for. The first alone could come about by chance of timing.
Item WaitItem(const RunRecord& run) {
    std::string named;
    for (const TraceLine& line : run.trace) {
        // The trace line is searched as it stands for the upper-case name, so a launcher that
        // printed the helper's name in lower case would not be matched. The last matching line is
        // the one quoted.
        if (line.text.find(": waiting for ") != std::string::npos &&
            line.text.find(UpperAscii(kHelperName)) != std::string::npos) {
            named = line.text;
        }
    }
    if (!run.helperEndedS) {
        return {"wait", false, "the installer's helper never ended before the launcher did (" +
                                   Seconds(run.launcherEndedS) + ")"};
    }
    const bool outlasted = run.launcherEndedS > *run.helperEndedS && !named.empty();
    return {"wait", outlasted,
            "the helper ended at " + Seconds(*run.helperEndedS) + ", the launcher at " +
                Seconds(run.launcherEndedS) + "; " +
                (named.empty() ? std::string("the launcher never named the helper")
                               : "the launcher said \"" + named + "\"")};
}

Item MarkerTimeItem(const RunRecord& run, const Expectation& expected) {
    if (!run.markerWrittenS) {
        return {"marker time", false, "no marker: the run did not write c:\\csb.log"};
    }
    const std::string came = "the marker came at " + Seconds(*run.markerWrittenS);
    // At least the final pause after the installer's helper ended, and within a pass of it, both
    // on the system clock; where nothing is started, the pause after the launcher told its
    // version (its first act: starting a program can take seconds of its own on a loaded
    // machine), which the trace's clock gives: a tick of each clock is allowed for.
    const bool chain = expected.startsInstaller && !run.starts.empty();
    if (chain && !run.helperEndedS) {
        return {"marker time", false, came + ", and the installer's helper never ended"};
    }
    const TraceLine* told = FindLine(run.trace, "Windows ");
    if (!chain && told == nullptr) {
        return {"marker time", false,
                came + "; the launcher told no version, so its pause has no start to count from"};
    }
    // The two returns above guarantee that the value read here exists, whichever way chain
    // decides.
    const double from = chain ? *run.helperEndedS : told->seconds;
    const double delay = *run.markerWrittenS - from;
    const double lower = kFinalPauseS - (chain ? kClockTickS : 2 * kClockTickS);
    // The extra pass is granted only after a helper, whose end the launcher may notice up to one
    // pass late; a pause counted from the version line has no such delay.
    const double upper = kFinalPauseS + (chain ? kPassS : 0.0) + kRoomS;
    return {"marker time", delay >= lower && delay <= upper,
            Seconds(delay) + (chain ? " after the helper ended" : " after the launcher told its version") +
                " (must be " + Seconds(lower) + " to " + Seconds(upper) + ")"};
}

std::string Hex(const std::string& bytes) {
    std::string text;
    for (const char c : bytes) {
        // The cast keeps bytes above 0x7F from turning negative where char is signed.
        text += (text.empty() ? "" : " ") + HexText(static_cast<unsigned char>(c), 2);
    }
    return text;
}

Item MarkerBytesItem(const RunRecord& run) {
    if (!run.logAfter) return {"marker bytes", false, "c:\\csb.log is gone"};
    if (!run.markerWrittenS) {
        return {"marker bytes", false, "no marker: c:\\csb.log holds the " +
                                           std::to_string(run.logAfter->size()) +
                                           " bytes the self-test put there"};
    }
    const std::string& after = *run.logAfter;
    // The marker overwrites and does not insert: a log of 25 bytes must still have 25, ten of the
    // marker and its own last 15. A log of ten bytes or fewer must become the marker alone, and
    // the size test also keeps substr from throwing on one shorter than the marker.
    const std::string expected =
        kMarker + (run.logBefore.size() > kMarker.size() ? run.logBefore.substr(kMarker.size()) : "");
    const bool exact = after == expected;
    std::string evidence = "the first ten bytes: " + Hex(after.substr(0, 10)) + "; " +
                           std::to_string(after.size()) + " bytes, " +
                           std::to_string(expected.size()) + " expected";
    // Tells a damaged remainder from a wrong marker, since both fail the same comparison.
    if (!exact && after.size() >= kMarker.size() && after.substr(0, 10) == kMarker) {
        evidence += "; the bytes after the tenth changed";
    }
    return {"marker bytes", exact, evidence};
}

// The order matters: a crash, or an end forced by the self-test, is reported before the exit code
// is judged, because a code present in those cases is not one the launcher chose to return.
Item ExitItem(const RunRecord& run) {
    if (!run.crash.empty()) {
        return {"exit code", false, "the launcher crashed: " + run.crash + "; exit code " +
                                        (run.exitCode ? std::to_string(*run.exitCode) : "none")};
    }
    if (run.endedByCheckS) {
        return {"exit code", false, "the launcher had not ended " + Seconds(*run.endedByCheckS) +
                                        " after its start, and the self-test ended it"};
    }
    if (!run.exitCode) return {"exit code", false, "the launcher did not end"};
    return {"exit code", *run.exitCode == 0, std::to_string(*run.exitCode)};
}

Item LeftItem(const RunRecord& run) {
    // An unreadable process list also leaves installersLeft without entries, so it has to fail
    // here before that emptiness can pass for "nothing runs".
    if (!run.installersUnread.empty()) {
        return {"nothing left", false,
                "the process list cannot be read (" + run.installersUnread +
                    "), so what of the installer still runs is not known"};
    }
    std::string left;
    for (const std::string& process : run.installersLeft) {
        left += (left.empty() ? "" : ", ") + process;
    }
    return {"nothing left", left.empty(),
            left.empty() ? "no installer process runs" : "still running: " + left};
}

}  // namespace

// Gives exactly two items, the run box and then the finish box. A box that was never seen, or
// never seen closing, fails its item at once, and the times read further down rely on that.
std::vector<Item> JudgeBoxes(const BoxesSeen& seen, const RunRecord& run) {
    std::vector<Item> items;
    if (!seen.runShownS || !seen.runClosedS) {
        items.push_back({"run box", false, "no box captioned \"Run\" showed and closed"});
    } else {
        // Both were seen one look at a time: an installer that started right after the box
        // closed may be seen a look before the box is seen closed.
        const double earliest = *seen.runClosedS - kLookS - kClockTickS;
        // An installer that was never seen fails as well: the box must have held it back, not
        // replaced it.
        const bool held = seen.installerStartedS && *seen.installerStartedS >= earliest;
        items.push_back(
            {"run box", held,
             "\"Run\" was seen showing at " + Seconds(*seen.runShownS) + " and closed at " +
                 Seconds(*seen.runClosedS) + "; the installer was seen running " +
                 (seen.installerStartedS ? "at " + Seconds(*seen.installerStartedS)
                                         : std::string("never")) +
                 " (must be no earlier than " + Seconds(earliest) + ")"});
    }
    if (!seen.finishShownS || !seen.finishClosedS) {
        items.push_back({"finish box", false, "no box captioned \"msg\" showed and closed"});
    } else {
        // The close is seen up to a look late, on the trace's clock; the marker's time is the
        // system clock's.
        const double lower = kFinalPauseS - kLookS - 2 * kClockTickS;
        // Three things must hold: the helper had ended when the box was first seen, a marker was
        // written, and the pause came after the box was closed.
        const bool held = seen.helperEndedBeforeFinish && run.markerWrittenS &&
                          *run.markerWrittenS - *seen.finishClosedS >= lower;
        items.push_back(
            {"finish box", held,
             "\"msg\" was seen showing at " + Seconds(*seen.finishShownS) +
                 (seen.helperEndedBeforeFinish ? ", after the installer chain ended,"
                                               : ", while the installer chain still ran,") +
                 " and closed at " + Seconds(*seen.finishClosedS) + "; the marker came " +
                 (run.markerWrittenS ? "at " + Seconds(*run.markerWrittenS) + " (at least " +
                                           Seconds(lower) + " after the close was seen)"
                                     : std::string("never"))});
    }
    return items;
}

std::string ExpectedCommandLine(const std::string& folder) {
    return "\"" + folder + "Setup.exe\" -s -f2\"c:\\csb.log\"";
}

// Each list has a fixed length: ten items where an installer is due, whether or not it started,
// and six where none is.
std::vector<Item> Judge(const RunRecord& run) {
    const Expectation expected = ExpectationFor(run.machine);
    std::vector<Item> items = {VersionItem(run, expected), StartItem(run, expected)};
    if (expected.startsInstaller && !run.starts.empty()) {
        // Starts keep the order of the log, so the front one is the first that was logged. The
        // condition above ensures there is one.
        const SetupStart& setup = run.starts.front();
        // The state is compared as text, so "none", logged when no window state was asked for,
        // fails just like a visible one.
        items.push_back({"hidden", setup.showWindow == "0",
                         "Setup.exe was asked to show its window as " + setup.showWindow +
                             " (0 is hidden)"});
        const std::string line = ExpectedCommandLine(run.folder);
        items.push_back({"command line", setup.commandLine == line,
                         "Setup.exe got " + setup.commandLine +
                             (setup.commandLine == line ? "" : "; expected " + line)});
        const std::string folder = FolderAsCurrent(run.folder);
        items.push_back({"folder", setup.currentDirectory == folder,
                         "Setup.exe ran in " + setup.currentDirectory +
                             (setup.currentDirectory == folder ? "" : "; expected " + folder)});
        items.push_back(WaitItem(run));
    } else if (expected.startsInstaller) {
        // What only a started installer can show fails too, said as not reached: a failing
        // self-test lists every item it holds the launcher to.
        for (const char* name : {"hidden", "command line", "folder", "wait"}) {
            // These names must stay the same as those of the items in the branch above, or the two
            // outcomes would no longer list the same checks.
            items.push_back({name, false, "not reached: Setup.exe never started"});
        }
    }
    // These four apply to every Windows, because the pause, the marker and an orderly end are
    // required even where nothing is started.
    items.push_back(MarkerTimeItem(run, expected));
    items.push_back(MarkerBytesItem(run));
    items.push_back(ExitItem(run));
    items.push_back(LeftItem(run));
    return items;
}

}  // namespace check
