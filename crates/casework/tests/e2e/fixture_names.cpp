// casework_fixture_names: a table of cases whose names hold the characters that test
// engines and build scripts treat specially, for the CTest discovery tests.
#include <array>

#include "casework/casework.hpp"

namespace {

void passes() {}
void fails() { casework::check(false, "fails on purpose"); }

constexpr casework::Case named(const char* name, casework::CaseKind kind,
                               casework::CaseBody body = &passes) {
  casework::Case c;
  c.name = name;
  c.source_path = "crates/casework/tests/e2e/fixture_names.cpp";
  c.kind = kind;
  c.body = body;
  return c;
}

constexpr casework::Case ignored(const char* name) {
  casework::Case c = named(name, casework::CaseKind::example);
  c.ignore = true;
  c.ignore_message = "ignored on purpose";
  return c;
}

using casework::CaseKind;

// Sorted by name, byte by byte.
constexpr std::array kCases{
    named("-dash first", CaseKind::unit),
    named("[bracketed]", CaseKind::integration),
    named("all ; [ ] \" $ \\ # \u00e9 at once", CaseKind::unit),
    named("back\\slash", CaseKind::unit),
    named("blank name", CaseKind::unit),
    named("dollar$HOME and ${VAR}", CaseKind::example),
    named("fails ]=] on purpose", CaseKind::unit, &fails),
    named("hash#tag", CaseKind::integration),
    ignored("ignored; [case]"),
    named("na\u00efve \u00fcn\u00efc\u00f6de", CaseKind::unit),
    named("quote\"d", CaseKind::unit),
    named("semi;colon", CaseKind::integration),
};

}  // namespace

int main(int argc, char** argv) { return casework::run_static(argc, argv, kCases); }
