// The core library's version text.
namespace vesk {
const char* core_version() { return "0.1.0"; }
}  // namespace vesk
