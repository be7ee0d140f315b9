// Windows: UTF-16 system calls, MessageBoxW from user32.dll, CreateProcessW.
#include <windows.h>

#include <cstdlib>
#include <mutex>

#include "platform.hpp"

namespace sijilon {
namespace {

// UTF-8 to NUL-terminated UTF-16; nothing when the text is not valid UTF-8 or
// holds a NUL (the terminator would cut it short).
std::optional<std::wstring> widen(std::string_view text) {
    if (text.find('\0') != std::string_view::npos) return std::nullopt;
    if (text.empty()) return std::wstring();
    int n = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(),
                                static_cast<int>(text.size()), nullptr, 0);
    if (n <= 0) return std::nullopt;
    std::wstring out(static_cast<size_t>(n), L'\0');
    MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), static_cast<int>(text.size()),
                        out.data(), n);
    return out;
}

std::string narrow(std::wstring_view text) {
    if (text.empty()) return {};
    int n = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0,
                                nullptr, nullptr);
    if (n <= 0) return {};
    std::string out(static_cast<size_t>(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), n,
                        nullptr, nullptr);
    return out;
}

// "<api>: <the system's description of the last error>".
std::string apiError(std::string_view api, DWORD code = GetLastError()) {
    wchar_t* buffer = nullptr;
    DWORD n = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, code, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
    std::wstring text = n ? std::wstring(buffer, n) : L"error " + std::to_wstring(code);
    if (buffer) LocalFree(buffer);
    while (!text.empty() && (text.back() == L'\n' || text.back() == L'\r' || text.back() == L' ')) {
        text.pop_back();
    }
    return std::string(api) + ": " + narrow(text);
}

void writeStderr(std::string_view text) {
    HANDLE h = GetStdHandle(STD_ERROR_HANDLE);
    if (h == nullptr || h == INVALID_HANDLE_VALUE) return;  // graphical start: no console
    while (!text.empty()) {
        DWORD written = 0;
        if (!WriteFile(h, text.data(), static_cast<DWORD>(text.size()), &written, nullptr) ||
            !written)
            return;
        text.remove_prefix(written);
    }
}

class WindowsEnvironment final : public Environment {
public:
    OsFamily os() const override { return OsFamily::windows; }

    std::string get(std::string_view name) const override {
        auto wname = widen(name);
        if (!wname || wname->empty()) return {};
        std::wstring value(256, L'\0');
        for (;;) {
            DWORD n = GetEnvironmentVariableW(wname->c_str(), value.data(),
                                              static_cast<DWORD>(value.size()));
            if (n == 0) return {};
            if (n < value.size()) {
                value.resize(n);
                return narrow(value);
            }
            value.resize(n);  // n counts the terminator when the buffer was too small
        }
    }

    FileStatus stat(const std::string& path) const override {
        auto wpath = widen(path);
        if (!wpath || wpath->empty()) return {};
        DWORD attrs = GetFileAttributesW(wpath->c_str());
        if (attrs == INVALID_FILE_ATTRIBUTES) return {};
        bool dir = (attrs & FILE_ATTRIBUTE_DIRECTORY) != 0;
        return {true, dir, !dir};
    }

    std::string tempDir() const override {
        wchar_t buffer[MAX_PATH + 1];
        DWORD n = GetTempPathW(MAX_PATH + 1, buffer);
        if (n == 0 || n > MAX_PATH) return "C:\\Windows\\Temp";
        return narrow(std::wstring_view(buffer, n));
    }
};

class WindowsProcess final : public Process {
public:
    explicit WindowsProcess(HANDLE process) : process_(process) {}
    ~WindowsProcess() override { CloseHandle(process_); }

    void wait() override { WaitForSingleObject(process_, INFINITE); }

private:
    HANDLE process_;
};

using MessageBoxWFn = int(WINAPI*)(HWND, LPCWSTR, LPCWSTR, UINT);

// MessageBoxW, from user32.dll loaded on first use: a launcher that never
// shows a message never loads the window system's library.
MessageBoxWFn messageBoxW() {
    static MessageBoxWFn fn = [] {
        HMODULE user32 = LoadLibraryW(L"user32.dll");
        if (!user32) {
            logError(apiError("LoadLibraryW user32.dll"));
            return MessageBoxWFn{};
        }
        auto proc = reinterpret_cast<MessageBoxWFn>(
            reinterpret_cast<void*>(GetProcAddress(user32, "MessageBoxW")));
        if (!proc) logError(apiError("GetProcAddress MessageBoxW"));
        return proc;
    }();
    return fn;
}

}  // namespace

const Environment& systemEnvironment() {
    static const WindowsEnvironment env;
    return env;
}

void message(std::string_view caption, std::string_view text) {
    auto wtext = widen(text);
    auto wcaption = widen(caption);
    if (!wtext || !wcaption) return;
    if (MessageBoxWFn box = messageBoxW()) {
        constexpr UINT okAndInformation = 0x40;  // MB_OK | MB_ICONINFORMATION
        box(nullptr, wtext->c_str(), wcaption->c_str(), okAndInformation);
    }
}

void logError(std::string_view text) {
    SYSTEMTIME t;
    GetLocalTime(&t);
    std::tm local{};
    local.tm_year = t.wYear - 1900;
    local.tm_mon = t.wMonth - 1;
    local.tm_mday = t.wDay;
    local.tm_hour = t.wHour;
    local.tm_min = t.wMinute;
    local.tm_sec = t.wSecond;
    writeStderr(logLine(local, text));
}

std::unique_ptr<Process> startProcess(const std::string& path, const std::vector<std::string>& args,
                                      std::string* error) {
    auto report = [&](std::string text) {
        if (error) *error = std::move(text);
        return nullptr;
    };
    std::vector<std::string> argv = {path};
    argv.insert(argv.end(), args.begin(), args.end());
    auto wpath = widen(path);
    auto wline = widen(windowsCommandLine(argv));
    if (!wpath || !wline) return report("MultiByteToWideChar: invalid text in the command line");

    // The child's standard streams go to NUL, and that handle is the only one
    // it inherits: the listening socket stays with the launcher.
    SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    HANDLE nul =
        CreateFileW(L"NUL", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                    &inheritable, OPEN_EXISTING, 0, nullptr);
    if (nul == INVALID_HANDLE_VALUE) return report(apiError("CreateFileW NUL"));

    STARTUPINFOEXW si{};
    si.StartupInfo.cb = sizeof si;
    si.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
    si.StartupInfo.hStdInput = nul;
    si.StartupInfo.hStdOutput = nul;
    si.StartupInfo.hStdError = nul;

    DWORD flags = 0;
    std::vector<unsigned char> attrBuffer;
    SIZE_T attrSize = 0;
    InitializeProcThreadAttributeList(nullptr, 1, 0, &attrSize);
    attrBuffer.resize(attrSize);
    auto* attrs = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(attrBuffer.data());
    HANDLE inherited[] = {nul};
    bool haveList = attrSize && InitializeProcThreadAttributeList(attrs, 1, 0, &attrSize);
    if (haveList) {
        if (UpdateProcThreadAttribute(attrs, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, inherited,
                                      sizeof inherited, nullptr, nullptr)) {
            si.lpAttributeList = attrs;
            flags |= EXTENDED_STARTUPINFO_PRESENT;
        } else {
            DeleteProcThreadAttributeList(attrs);
            haveList = false;
        }
    }

    PROCESS_INFORMATION pi{};
    // Without a handle list nothing is inherited at all, the NUL handle
    // included: the streams are then connected to nothing just the same.
    BOOL ok =
        CreateProcessW(wpath->c_str(), wline->data(), nullptr, nullptr, haveList ? TRUE : FALSE,
                       flags, nullptr, nullptr, &si.StartupInfo, &pi);
    DWORD code = GetLastError();
    if (haveList) DeleteProcThreadAttributeList(attrs);
    CloseHandle(nul);
    if (!ok) return report(apiError("CreateProcessW " + path, code));
    CloseHandle(pi.hThread);
    return std::make_unique<WindowsProcess>(pi.hProcess);
}

void exitNow() { ExitProcess(0); }

}  // namespace sijilon

// The program's entry point: Unicode (-municode) and the graphical subsystem,
// so no console window opens.
int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) { return sijilon::launch(); }
