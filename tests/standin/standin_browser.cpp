// Stands in for the browser in the tests under Wine. Records what it was
// started with beside itself, then stays up for STANDIN_SECONDS (default 0):
//   <exe>.args   the arguments after the program name, one per line (UTF-8),
//                split the way Chrome splits them (CommandLineToArgvW);
//   <exe>.stdio  the kind of each standard handle: stdin, stdout, stderr.
// Each file appears whole (written aside, then renamed).
#include <windows.h>
// After windows.h, which it needs.
#include <shellapi.h>

#include <string>

namespace {

std::string utf8(const wchar_t* text) {
    int n = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    if (n <= 1) return {};
    std::string out(static_cast<size_t>(n - 1), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text, -1, out.data(), n, nullptr, nullptr);
    return out;
}

void writeWhole(const std::wstring& path, const std::string& text) {
    std::wstring tmp = path + L".tmp";
    HANDLE h = CreateFileW(tmp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return;
    DWORD written = 0;
    WriteFile(h, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
    CloseHandle(h);
    MoveFileExW(tmp.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING);
}

const char* kind(DWORD which) {
    HANDLE h = GetStdHandle(which);
    if (h == nullptr || h == INVALID_HANDLE_VALUE) return "none";
    switch (GetFileType(h)) {
        case FILE_TYPE_CHAR:
            return "char";
        case FILE_TYPE_PIPE:
            return "pipe";
        case FILE_TYPE_DISK:
            return "disk";
        default:
            return "unknown";
    }
}

}  // namespace

int wmain() {
    wchar_t self[MAX_PATH];
    DWORD n = GetModuleFileNameW(nullptr, self, MAX_PATH);
    if (n == 0 || n >= MAX_PATH) return 1;

    int argc = 0;
    wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
    std::string args;
    for (int i = 1; argv && i < argc; ++i) args += utf8(argv[i]) + "\n";
    writeWhole(std::wstring(self) + L".args", args);

    std::string stdio = std::string(kind(STD_INPUT_HANDLE)) + "\n" + kind(STD_OUTPUT_HANDLE) +
                        "\n" + kind(STD_ERROR_HANDLE) + "\n";
    writeWhole(std::wstring(self) + L".stdio", stdio);

    wchar_t seconds[32];
    DWORD len = GetEnvironmentVariableW(L"STANDIN_SECONDS", seconds, 32);
    if (len > 0 && len < 32) Sleep(static_cast<DWORD>(_wtoi(seconds)) * 1000);
    return 0;
}
