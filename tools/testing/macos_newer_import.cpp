// A program that imports a libc++ function macOS 11 does not have (SDK 13.3's libc++
// exports it, macOS 11.3's does not). tools/check-macos.sh links it against the SDK it
// builds with and expects the import check against the macOS 11 stubs to name it.
namespace std {
inline namespace __1 {
[[noreturn]] void __libcpp_verbose_abort(const char* format, ...);
}
}  // namespace std

int main() {
  std::__libcpp_verbose_abort("%s", "unreachable on macOS 11");
}
