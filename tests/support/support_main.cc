// Keeps the support library non-empty before its fixtures land.
namespace backroom::test_support {
int Anchor() { return 0; }
}  // namespace backroom::test_support
