// Windows: UTF-16 system calls, MessageBoxW from user32.dll, CreateProcessW.
#include <winsock2.h>
// After winsock2.h, which must come first.
#include <bcrypt.h>
#include <windows.h>
#include <winhttp.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <thread>

#include "platform.hpp"

namespace sijilon {
namespace {

// UTF-8 to NUL-terminated UTF-16; nothing when the text is not valid UTF-8 or
// holds a NUL (the terminator would cut it short).
std::optional<std::wstring> widen(std::string_view text) {
    if (text.find('\0') != std::string_view::npos) return std::nullopt;
    // The conversion call treats a length of 0 as an error, so without this line an empty text
    // would look like invalid UTF-8.
    if (text.empty()) return std::wstring();
    // The first call only measures. With an explicit length the count holds no terminator; the two
    // bytes of "é" give 1 unit, a four-byte emoji gives 2. MB_ERR_INVALID_CHARS makes bad input
    // fail instead of being replaced.
    int n = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(),
                                static_cast<int>(text.size()), nullptr, 0);
    if (n <= 0) return std::nullopt;
    std::wstring out(static_cast<size_t>(n), L'\0');
    MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), static_cast<int>(text.size()),
                        out.data(), n);
    return out;
}

// The way back from widen, measured and then converted in the same manner. An empty result stands
// for empty input and for a failed conversion alike.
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
    // With ALLOCATE_BUFFER the system stores a pointer to its own buffer, hence the cast of
    // &buffer and the LocalFree below. IGNORE_INSERTS leaves marks such as %1 in the text, since
    // no arguments are supplied for them.
    DWORD n = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, code, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
    std::wstring text = n ? std::wstring(buffer, n) : L"error " + std::to_wstring(code);
    if (buffer) LocalFree(buffer);
    // System descriptions end in a line break, which would split a log line in two.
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
        // A write that reports success but takes nothing ends the loop too, since it would
        // otherwise spin forever. What is left of the text is dropped without a report.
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
        // A variable of 300 characters does not fit at first: the call returns 301, the buffer
        // grows to that, and the next call returns 300, which is below 301 and ends the loop.
        // Looping also covers a value that grows between two calls.
        for (;;) {
            DWORD n = GetEnvironmentVariableW(wname->c_str(), value.data(),
                                              static_cast<DWORD>(value.size()));
            // Zero comes back for an unset variable and for an empty one, so both give an empty
            // string, as on POSIX.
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
        // No execute permission is looked up here: whatever exists and is not a folder gets true
        // as its third value.
        return {true, dir, !dir};
    }

    std::string tempDir() const override {
        wchar_t buffer[MAX_PATH + 1];
        DWORD n = GetTempPathW(MAX_PATH + 1, buffer);
        // A result above MAX_PATH is the size that would have been needed, and the buffer then
        // holds no usable path. GetTempPathW ends its path with a backslash while the fallback has
        // none, so callers that append a name must cope with both.
        if (n == 0 || n > MAX_PATH) return "C:\\Windows\\Temp";
        return narrow(std::wstring_view(buffer, n));
    }
};

// Takes over the process handle and closes it on destruction, so nobody else may close it. Closing
// the handle does not end the child.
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
    // The lambda runs once, even with several threads calling, and its result is kept. A failure
    // is kept as well, so it is logged a single time and later calls get null. The library is not
    // released, which keeps the pointer valid.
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
    // Both texts are converted before anything is shown, so an invalid caption or text suppresses
    // the message on standard error too.
    if (!wtext || !wcaption) return;
    // Started from a console or with its streams redirected, the text also
    // goes there, where a script or a test can read it.
    writeStderr(std::string(caption) + "\n" + std::string(text) + "\n");
    if (MessageBoxWFn box = messageBoxW()) {
        constexpr UINT okAndInformation = 0x40;  // MB_OK | MB_ICONINFORMATION
        // Blocks until the user closes the box. It has no owner window.
        box(nullptr, wtext->c_str(), wcaption->c_str(), okAndInformation);
    }
}

void logError(std::string_view text) {
    SYSTEMTIME t;
    GetLocalTime(&t);
    std::tm local{};
    // std::tm counts years from 1900 and months from 0, so March 2024 becomes 124 and 2. The day
    // of the week and of the year are not filled in and stay 0.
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
    // Returns a null pointer constant, so that "return report(...)" both sets the error and gives
    // the caller an empty unique_ptr.
    auto report = [&](std::string text) {
        if (error) *error = std::move(text);
        return nullptr;
    };
    // The command line starts with the program's own path, as argv[0] does on POSIX;
    // windowsCommandLine turns the list into one string.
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
    // This first call is meant to fail: it only stores the needed size in attrSize. If that stays
    // 0, haveList becomes false and the child is started without a list.
    InitializeProcThreadAttributeList(nullptr, 1, 0, &attrSize);
    attrBuffer.resize(attrSize);
    auto* attrs = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(attrBuffer.data());
    // The attribute list keeps a pointer to this array and not a copy, so the array and attrBuffer
    // have to live until the list is deleted after CreateProcessW.
    HANDLE inherited[] = {nul};
    bool haveList = attrSize && InitializeProcThreadAttributeList(attrs, 1, 0, &attrSize);
    if (haveList) {
        if (UpdateProcThreadAttribute(attrs, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, inherited,
                                      sizeof inherited, nullptr, nullptr)) {
            si.lpAttributeList = attrs;
            // Tells CreateProcessW that the larger STARTUPINFOEXW is passed; without the flag it
            // would not look at lpAttributeList.
            flags |= EXTENDED_STARTUPINFO_PRESENT;
        } else {
            // The list is deleted here and haveList cleared, so that the clean-up after
            // CreateProcessW does not delete it a second time.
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
    // Taken at once because the clean-up calls below may change the last error. The value means
    // something only when ok is false.
    DWORD code = GetLastError();
    if (haveList) DeleteProcThreadAttributeList(attrs);
    CloseHandle(nul);
    if (!ok) return report(apiError("CreateProcessW " + path, code));
    // The thread handle is not needed and would leak; the process handle goes to WindowsProcess,
    // which closes it.
    CloseHandle(pi.hThread);
    return std::make_unique<WindowsProcess>(pi.hProcess);
}

bool randomBytes(char* out, std::size_t size) {
    while (size > 0) {
        // The length parameter is a 32-bit ULONG, so large requests are split into pieces of at
        // most 1048576 bytes: 2500000 bytes take two full pieces and one of 402848.
        ULONG chunk = static_cast<ULONG>(std::min<std::size_t>(size, 1u << 20));
        // The null algorithm handle is valid only together with BCRYPT_USE_SYSTEM_PREFERRED_RNG.
        // On failure the bytes of earlier pieces remain in the buffer.
        if (!BCRYPT_SUCCESS(BCryptGenRandom(nullptr, reinterpret_cast<PUCHAR>(out), chunk,
                                            BCRYPT_USE_SYSTEM_PREFERRED_RNG))) {
            return false;
        }
        out += chunk;
        size -= chunk;
    }
    return true;
}

FileRead readPrivateFile(const std::string& file, std::string* text, std::string* error) {
    auto path = widen(file);
    if (!path) {
        if (error) *error = "MultiByteToWideChar: invalid text in " + file;
        return FileRead::failed;
    }
    // Sharing for reading only makes the open fail while another process has the file open for
    // writing.
    HANDLE h = CreateFileW(path->c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        DWORD code = GetLastError();
        // Only the file itself may be absent for this answer. An absent parent folder gives
        // ERROR_PATH_NOT_FOUND and counts as failed, so the folder should be made before the first
        // read.
        if (code == ERROR_FILE_NOT_FOUND) return FileRead::missing;
        if (error) *error = apiError("CreateFileW " + file, code);
        return FileRead::failed;
    }
    char buffer[4096];
    DWORD got = 0;
    BOOL ok = ReadFile(h, buffer, sizeof buffer, &got, nullptr);
    // Kept before CloseHandle can replace it, and used only if the read failed.
    DWORD code = GetLastError();
    CloseHandle(h);
    if (!ok) {
        if (error) *error = apiError("ReadFile " + file, code);
        return FileRead::failed;
    }
    // text must not be null and changes only on success; an empty file gives found with an empty
    // text.
    text->assign(buffer, got);
    return FileRead::found;
}

bool makePrivateFolder(const std::string& folder, std::string* error) {
    auto wfolder = widen(folder);
    if (!wfolder) {
        if (error) *error = "MultiByteToWideChar: invalid text in " + folder;
        return false;
    }
    for (size_t sep = wfolder->find_first_of(L"\\/", 3); sep != std::wstring::npos;
         sep = wfolder->find_first_of(L"\\/", sep + 1)) {
        CreateDirectoryW(wfolder->substr(0, sep).c_str(), nullptr);
    }
    if (!CreateDirectoryW(wfolder->c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS) {
        if (error) *error = apiError("CreateDirectoryW " + folder);
        return false;
    }
    return true;
}

// As on POSIX, true means that a file stands under the name, possibly an older one with other
// contents.
bool publishPrivateFile(const std::string& file, const std::string& contents, std::string* error) {
    auto wfile = widen(file);
    if (!wfile) {
        if (error) *error = "MultiByteToWideChar: invalid text in " + file;
        return false;
    }
    char tag[8] = {};
    randomBytes(tag, sizeof tag);
    std::wstring aside = *wfile + L".";
    // The low four bits of each byte pick one hex digit, so eight digits go between the file's
    // name and ".new".
    for (unsigned char c : tag) aside += L"0123456789abcdef"[c & 15];
    aside += L".new";
    // CREATE_NEW refuses a name that is already taken, and a share mode of 0 keeps others from
    // opening the file while it is being written.
    HANDLE h = CreateFileW(aside.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        if (error) *error = apiError("CreateFileW " + narrow(aside));
        return false;
    }
    DWORD written = 0;
    // The chain stops at the first failure: a short write is not flushed, and only flushed,
    // complete contents reach the move below.
    BOOL ok =
        WriteFile(h, contents.data(), static_cast<DWORD>(contents.size()), &written, nullptr) &&
        written == contents.size() && FlushFileBuffers(h);
    DWORD code = GetLastError();
    // Must come before the move: with a share mode of 0, the open handle would make MoveFileExW
    // fail.
    CloseHandle(h);
    // Without MOVEFILE_REPLACE_EXISTING a file already there stays.
    if (ok && MoveFileExW(aside.c_str(), wfile->c_str(), MOVEFILE_WRITE_THROUGH)) return true;
    // When the write went well the failure came from the move, so its code replaces the earlier
    // one. This has to happen before DeleteFileW, which can change the last error again.
    if (ok) code = GetLastError();
    DeleteFileW(aside.c_str());
    // Someone else published first: that file is kept and the call still succeeds, like EEXIST on
    // POSIX.
    if (ok && (code == ERROR_ALREADY_EXISTS || code == ERROR_FILE_EXISTS)) return true;
    if (error) *error = apiError(ok ? "MoveFileExW " + file : "WriteFile " + narrow(aside), code);
    return false;
}

bool reservePort(std::uintptr_t socket, std::string* error) {
    BOOL on = TRUE;
    // Has to be called before the socket is bound. With the option set, another process cannot
    // bind the same port by means of SO_REUSEADDR, which Windows would otherwise permit.
    if (setsockopt(static_cast<SOCKET>(socket), SOL_SOCKET, SO_EXCLUSIVEADDRUSE,
                   reinterpret_cast<const char*>(&on), sizeof on) != 0) {
        // Socket errors are read through WSAGetLastError, so the code is passed explicitly.
        if (error) *error = apiError("setsockopt SO_EXCLUSIVEADDRUSE", WSAGetLastError());
        return false;
    }
    return true;
}

namespace {

// A WinHTTP handle, closed when it goes.
struct HttpHandle {
    // Null when the call that should have made the handle failed; the bool conversion tests for
    // that, and the destructor then closes nothing.
    HINTERNET h = nullptr;
    explicit HttpHandle(HINTERNET handle) : h(handle) {}
    // A copy would close the same handle a second time.
    HttpHandle(const HttpHandle&) = delete;
    HttpHandle& operator=(const HttpHandle&) = delete;
    ~HttpHandle() {
        if (h) WinHttpCloseHandle(h);
    }
    explicit operator bool() const { return h != nullptr; }
};

// Sorts a WinHTTP error into an outcome and adds a readable detail. Like apiError it reads the
// last error at the call, so it must directly follow the call that failed.
WebReply httpFailure(std::string_view api, DWORD code = GetLastError()) {
    WebReply reply;
    switch (code) {
        case ERROR_WINHTTP_TIMEOUT:
            reply.outcome = WebReply::Outcome::timedOut;
            break;
        case ERROR_WINHTTP_CANNOT_CONNECT:
        case ERROR_WINHTTP_NAME_NOT_RESOLVED:
        // Also stands for a connection that was reset or ended early, so unreachable does not
        // prove that the request was not sent.
        case ERROR_WINHTTP_CONNECTION_ERROR:
            reply.outcome = WebReply::Outcome::unreachable;
            break;
        case ERROR_WINHTTP_SECURE_FAILURE:
        case ERROR_WINHTTP_SECURE_INVALID_CA:
        case ERROR_WINHTTP_SECURE_CERT_CN_INVALID:
        case ERROR_WINHTTP_SECURE_CERT_DATE_INVALID:
        case ERROR_WINHTTP_SECURE_CERT_REVOKED:
        case ERROR_WINHTTP_SECURE_INVALID_CERT:
            reply.outcome = WebReply::Outcome::untrusted;
            break;
        default:
            reply.outcome = WebReply::Outcome::failed;
    }
    // FormatMessage knows WinHTTP's errors only from its own module.
    wchar_t* buffer = nullptr;
    DWORD n = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_HMODULE |
                                 FORMAT_MESSAGE_IGNORE_INSERTS,
                             GetModuleHandleW(L"winhttp.dll"), code, 0,
                             reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
    // A code with no text in that module is shown as its number instead.
    std::wstring text = n ? std::wstring(buffer, n) : L"error " + std::to_wstring(code);
    if (buffer) LocalFree(buffer);
    while (!text.empty() && (text.back() == L'\n' || text.back() == L'\r' || text.back() == L' ')) {
        text.pop_back();
    }
    reply.detail = std::string(api) + ": " + narrow(text);
    return reply;
}

// The call itself, blocking; WinHTTP's time-outs bound each of its steps.
WebReply postBlocking(const WebAddress& to, std::string_view form,
                      std::chrono::milliseconds timeout) {
    auto host = widen(to.host);
    auto path = widen(to.path);
    if (!host || !path || host->empty())
        return httpFailure("WinHttpConnect", ERROR_INVALID_PARAMETER);
    // The system's proxy settings where Windows offers them (8.1 and later);
    // a stand-in on the loopback interface is reached directly.
    const bool loopback = isLoopbackIp(to.host);
    HttpHandle session(WinHttpOpen(
        L"Sijilon", loopback ? WINHTTP_ACCESS_TYPE_NO_PROXY : WINHTTP_ACCESS_TYPE_AUTOMATIC_PROXY,
        WINHTTP_NO_PROXY_NAME, WINHTTP_NO_PROXY_BYPASS, 0));
    if (!session && !loopback) {
        // Assigning to h directly is fine because it is null here, so no open handle is lost.
        session.h = WinHttpOpen(L"Sijilon", WINHTTP_ACCESS_TYPE_DEFAULT_PROXY,
                                WINHTTP_NO_PROXY_NAME, WINHTTP_NO_PROXY_BYPASS, 0);
    }
    if (!session) return httpFailure("WinHttpOpen");
    // The four limits are for resolving, connecting, sending and receiving, each counted
    // separately: with 10000 ms the steps together may take far longer than 10 seconds, which is
    // why postForm limits the wait as a whole. The timeout should be positive, since WinHTTP takes
    // 0 as no limit.
    const int ms = static_cast<int>(timeout.count());
    WinHttpSetTimeouts(session.h, ms, ms, ms, ms);
    if (to.secure) {
        DWORD protocols = WINHTTP_FLAG_SECURE_PROTOCOL_TLS1_2 | WINHTTP_FLAG_SECURE_PROTOCOL_TLS1_3;
        if (!WinHttpSetOption(session.h, WINHTTP_OPTION_SECURE_PROTOCOLS, &protocols,
                              sizeof protocols)) {
            // A Windows version without TLS 1.3 refuses the whole set of flags, so the option is
            // tried again with TLS 1.2 alone.
            protocols = WINHTTP_FLAG_SECURE_PROTOCOL_TLS1_2;
            WinHttpSetOption(session.h, WINHTTP_OPTION_SECURE_PROTOCOLS, &protocols,
                             sizeof protocols);
        }
    }
    // Declared after the session and before the request, so the handles close in the reverse
    // order: request, connection, session.
    HttpHandle connection(WinHttpConnect(session.h, host->c_str(), to.port, 0));
    if (!connection) return httpFailure("WinHttpConnect");
    // WinHTTP verifies the chain and the name unless told otherwise; nothing here tells it.
    HttpHandle request(WinHttpOpenRequest(connection.h, L"POST", path->c_str(), nullptr,
                                          WINHTTP_NO_REFERER, WINHTTP_DEFAULT_ACCEPT_TYPES,
                                          to.secure ? WINHTTP_FLAG_SECURE : 0));
    if (!request) return httpFailure("WinHttpOpenRequest");
    WinHttpSetTimeouts(request.h, ms, ms, ms, ms);
    auto fail = [](std::string_view api) { return httpFailure(api); };
    // A redirect is handed back as the answer, with its own status such as 302, and the form is
    // not sent on to another address. exchange on POSIX does not follow redirects either.
    DWORD never = WINHTTP_OPTION_REDIRECT_POLICY_NEVER;
    WinHttpSetOption(request.h, WINHTTP_OPTION_REDIRECT_POLICY, &never, sizeof never);
    const wchar_t* headers =
        L"Content-Type: application/x-www-form-urlencoded\r\nAccept: application/json\r\n";
    DWORD length = static_cast<DWORD>(form.size());
    // The -1 lets WinHTTP measure the NUL-terminated headers itself. The length is given twice, as
    // the data passed now and as the total, so the whole body goes out with this call.
    if (!WinHttpSendRequest(request.h, headers, static_cast<DWORD>(-1L),
                            const_cast<char*>(form.data()), length, length, 0)) {
        return fail("WinHttpSendRequest");
    }
    if (!WinHttpReceiveResponse(request.h, nullptr)) return fail("WinHttpReceiveResponse");
    DWORD status = 0, size = sizeof status;
    // WINHTTP_QUERY_FLAG_NUMBER delivers the status as a DWORD instead of text; size must hold the
    // size of status going in.
    if (!WinHttpQueryHeaders(request.h, WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER,
                             WINHTTP_HEADER_NAME_BY_INDEX, &status, &size,
                             WINHTTP_NO_HEADER_INDEX)) {
        return fail("WinHttpQueryHeaders");
    }
    WebReply reply;
    char chunk[4096];
    for (;;) {
        DWORD got = 0;
        if (!WinHttpReadData(request.h, chunk, sizeof chunk, &got)) {
            return fail("WinHttpReadData");
        }
        // A successful read of zero bytes marks the end of the answer.
        if (got == 0) break;
        reply.body.append(chunk, got);
        // Checked after appending, so a body of exactly 65536 bytes passes and one more byte makes
        // the call fail. POSIX sets the same limit through body_limit.
        if (reply.body.size() > 64 * 1024) return httpFailure("WinHttpReadData", ERROR_MORE_DATA);
    }
    SecureZeroMemory(chunk, sizeof chunk);
    reply.outcome = WebReply::Outcome::answered;
    reply.status = status;
    return reply;
}

}  // namespace

WebReply postForm(const WebAddress& to, std::string_view form, std::chrono::milliseconds timeout) {
    // WinHTTP's time-outs count per step, and a call blocked in one is not
    // always ended by closing its handle (Wine's is not): the call runs on a
    // thread of its own, and the page gets its answer when the whole time is
    // up, whatever that thread is still waiting for.
    struct Call {
        // Guards done and reply, which the worker thread writes and the waiting caller reads.
        std::mutex mutex;
        std::condition_variable cv;
        bool done = false;
        WebReply reply;
    };
    // Shared by the caller and the worker, so whichever finishes last frees it. After a time-out
    // the worker can still store its late reply here, where nobody reads it.
    auto call = std::make_shared<Call>();
    // The address and the form are copied into the thread, because the caller's data may be gone
    // once postForm has returned on a time-out. mutable allows the form copy to be wiped
    // afterwards.
    std::thread([call, to, form = std::string(form), timeout]() mutable {
        // Runs without the lock, since holding it during the call would keep the caller from
        // returning when its time is up.
        WebReply reply = postBlocking(to, form, timeout);
        SecureZeroMemory(form.data(), form.size());
        {
            std::lock_guard lock(call->mutex);
            call->reply = std::move(reply);
            call->done = true;
        }
        call->cv.notify_all();
    }).detach();
    std::unique_lock lock(call->mutex);
    // The predicate covers a worker that finished before the wait began, and wake-ups without
    // cause. wait_for releases the mutex while it waits, which lets the worker store its reply.
    if (!call->cv.wait_for(lock, timeout, [&] { return call->done; })) {
        WebReply late;
        late.outcome = WebReply::Outcome::timedOut;
        late.detail = "no answer within " + std::to_string(timeout.count()) + " ms";
        return late;
    }
    // The lock is still held and the worker has made its last write to reply, so it can be moved
    // out.
    return std::move(call->reply);
}

// Ends the process with status 0 together with its other threads, including a postForm worker that
// is still waiting for an answer.
void exitNow() { ExitProcess(0); }

}  // namespace sijilon

// The program's entry point: Unicode (-municode) and the graphical subsystem,
// so no console window opens.
int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) { return sijilon::launch(); }
