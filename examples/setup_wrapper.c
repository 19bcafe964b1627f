/* Setup.exe for launch.exe, for an installer that does not take launch.exe's switches as silent.

   launch.exe starts the program named Setup.exe beside it with  -s -f2"c:\csb.log" , and those
   switches are fixed. An installer that knows other silent switches (/S, /quiet, /VERYSILENT...)
   shows its wizard instead, and in a deployment job nobody answers it. This wrapper, built as
   Setup.exe and put beside launch.exe, runs your installer from its own folder with the
   installer's own silent switch, and ends only when the installer and every process it started
   have ended (where Windows lets it follow them in a job), so that launch.exe waits for all of
   them before it writes its marker.

   1. Put your installer beside launch.exe as installer.exe (or change INSTALLER below).
   2. Set SWITCHES to its own silent switch(es).
   3. Build this file as Setup.exe, for 32-bit Windows, and put it beside launch.exe:
        i686-w64-mingw32-gcc -Os -s -mwindows -o Setup.exe setup-wrapper.c
      or with Visual C++:
        cl /O1 setup-wrapper.c /link /subsystem:windows /out:Setup.exe
   4. On a test machine, run  launchcheck.exe trace -- launch.exe -s : no window waits for a
      person, and the summary says that the launcher waited for every process the run started.

   It runs on Windows 95 and later; it follows the installer's processes in a job on Windows 2000
   and later, where the wrapper is not already in a job that forbids it (before Windows 8, a
   process belongs to one job at most), and waits for the installer alone otherwise. Its exit
   code is the installer's (1 when the installer could not be started). */
#include <windows.h>
#include <string.h>

/* The installer, in this program's own folder, and its own silent switch(es). */
#define INSTALLER "installer.exe"
#define SWITCHES "/S"

typedef HANDLE(WINAPI* CreateJobObjectCall)(LPSECURITY_ATTRIBUTES, LPCSTR);
typedef BOOL(WINAPI* AssignProcessToJobObjectCall)(HANDLE, HANDLE);
typedef BOOL(WINAPI* QueryInformationJobObjectCall)(HANDLE, JOBOBJECTINFOCLASS, LPVOID, DWORD,
                                                     LPDWORD);

static QueryInformationJobObjectCall query_job;

/* A job that holds the started installer and, from then on, what it starts; NULL where Windows
   has no jobs or refuses this one. The installer is still suspended: it has started nothing. */
static HANDLE TieToJob(HANDLE process) {
    HMODULE kernel = GetModuleHandleA("kernel32.dll");
    CreateJobObjectCall create_job =
        (CreateJobObjectCall)(void*)GetProcAddress(kernel, "CreateJobObjectA");
    AssignProcessToJobObjectCall assign =
        (AssignProcessToJobObjectCall)(void*)GetProcAddress(kernel, "AssignProcessToJobObject");
    HANDLE job;
    query_job = (QueryInformationJobObjectCall)(void*)GetProcAddress(kernel,
                                                                      "QueryInformationJobObject");
    if (create_job == NULL || assign == NULL || query_job == NULL) return NULL;
    job = create_job(NULL, NULL);
    if (job == NULL) return NULL;
    if (!assign(job, process)) {
        CloseHandle(job);
        return NULL;
    }
    return job;
}

/* How many processes of the job still run; 0 also when the job can no longer be read. */
static DWORD StillRunning(HANDLE job) {
    JOBOBJECT_BASIC_ACCOUNTING_INFORMATION counts;
    if (!query_job(job, JobObjectBasicAccountingInformation, &counts, sizeof counts, NULL)) {
        return 0;
    }
    return counts.ActiveProcesses;
}

int WINAPI WinMain(HINSTANCE instance, HINSTANCE previous, LPSTR arguments, int show) {
    char path[MAX_PATH + sizeof INSTALLER];
    char command[sizeof path + sizeof SWITCHES + 4];
    char* name;
    STARTUPINFOA startup;
    PROCESS_INFORMATION started;
    HANDLE job;
    DWORD code = 1;
    DWORD length = GetModuleFileNameA(NULL, path, MAX_PATH);
    (void)instance;
    (void)previous;
    (void)arguments; /* launch.exe's switches, which the installer does not take */
    if (length == 0 || length >= MAX_PATH) return 1;
    /* Only the installer beside this program, by its full path: never one found elsewhere. */
    name = strrchr(path, '\\');
    if (name == NULL) return 1;
    strcpy(name + 1, INSTALLER);
    strcpy(command, "\"");
    strcat(command, path);
    strcat(command, "\" " SWITCHES);

    ZeroMemory(&startup, sizeof startup);
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESHOWWINDOW;
    startup.wShowWindow = (WORD)show; /* launch.exe starts Setup.exe hidden: so is the installer */
    if (!CreateProcessA(path, command, NULL, NULL, FALSE, CREATE_SUSPENDED, NULL, NULL, &startup,
                        &started)) {
        return 1;
    }
    job = TieToJob(started.hProcess);
    if (ResumeThread(started.hThread) == (DWORD)-1) {
        TerminateProcess(started.hProcess, 1);
        return 1;
    }
    WaitForSingleObject(started.hProcess, INFINITE);
    GetExitCodeProcess(started.hProcess, &code);
    /* A helper the installer started may still be at work: wait for the last of them. */
    if (job != NULL) {
        while (StillRunning(job) > 0) Sleep(100);
    }
    return (int)code;
}
