/*
 * Loads small files into a ProfileDocument and compares the resulting model, flattened to text by
 * Describe, with the expected one. The second test is one running sequence of lookups and edits on
 * a single document, so its final model and rendered text depend on every change before them and
 * on their order.
 */
#include "profile/engine/profile_document.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/profile/engine/engine_test_support.h"

namespace vantor {
namespace {

using support::TempDirectory;
using test::OnDisk;
using test::WriteBytes;

// The document as one line per item and entry: S/L for a section or a loose
// line, K/V for a key line or a verbatim entry.
std::string Describe(const ProfileDocument& document) {
  std::string text;
  for (const auto& section : document.Sections()) {
    text += (section->isSection ? "S:" : "L:") + section->name + "|";
    for (const auto& entry : section->entries) {
      // A verbatim entry keeps its whole line in key, line feed included; its value is not
      // printed, so these tests do not check it.
      text += entry->isKey ? " K:" + entry->key + "=" + entry->value + "|" : " V:" + entry->key + "|";
    }
  }
  return text;
}

TEST(ProfileDocumentTest, LoadBuildsTheModelInFileOrder) {
  struct Case {
    const char* what;
    const char* file;
    const char* model;
  };
  // Before the first header even "k=1" is a loose line, not a key. Loose and verbatim lines keep
  // their line feed, while names, keys and values are trimmed.
  const Case cases[] = {
      {"loose lines, each an item of its own", "; a\n\nk=1\n[s]\n", "L:; a\n|L:\n|L:k=1\n|S:s|"},
      {"entries trimmed, verbatim lines whole", "[ s ] ;n\n k = v ; w \n;c\n\n",
       "S:s| K:k=v ; w| V:;c\n| V:\n|"},
      {"duplicates kept", "[a]\nx=1\n[A]\nx=2\nx=3\n", "S:a| K:x=1|S:A| K:x=2| K:x=3|"},
      {"last line without line end", "[a]\n;end", "S:a| V:;end|"},
      {"a bracketed value is a header", "[a]\nk=[b]\n", "S:a|S:b|"},
      {"empty file", "", ""},
  };
  for (const Case& c : cases) {
    TempDirectory dir;
    const std::string path = dir.Path("d.ini");
    WriteBytes(path, OnDisk(c.file));
    ProfileDocument document;
    EXPECT_EQ(document.Load(path.c_str()), 1) << c.what;
    EXPECT_EQ(Describe(document), c.model) << c.what;
  }
  ProfileDocument document;
  TempDirectory dir;
  EXPECT_EQ(document.Load(dir.Path("missing.ini").c_str()), 0);
  EXPECT_TRUE(document.Sections().empty());
}

TEST(ProfileDocumentTest, ChangesLookOnlyAtSectionsAndKeyLines) {
  TempDirectory dir;
  const std::string path = dir.Path("d.ini");
  WriteBytes(path, OnDisk("x=loose\n[a]\n;x=no\n[A]\nx=1\nx=2\n"));
  ProfileDocument document;
  ASSERT_EQ(document.Load(path.c_str()), 1);
  EXPECT_EQ(document.FindSection("A "), 1);
  // The loose line's text is stored as the item's name, so only isSection keeps it from being
  // found here.
  EXPECT_EQ(document.FindSection("x=loose"), 0);
  EXPECT_EQ(document.FindSection(nullptr), 0);
  EXPECT_EQ(document.FindKey("a", "x"), 1);  // in the second section of the name
  EXPECT_EQ(document.FindKey("a", ";x"), 0);
  EXPECT_EQ(document.FindKey("b", "x"), 0);
  EXPECT_EQ(document.SetValue("a", "X", "3"), 1);
  EXPECT_EQ(document.SetValue("a", "y", "3"), 0);
  EXPECT_EQ(document.AddKey("a", "k", nullptr), 0);
  EXPECT_EQ(document.AddKey("b", "k", "v"), 0);
  EXPECT_EQ(document.AddKey("a", "k", "v"), 1);  // to the first section of the name
  EXPECT_EQ(document.EnsureSection("a"), 1);
  EXPECT_EQ(document.EnsureSection(" b "), 1);
  // A null value removes the key line. Both this call and the one that set "3" act on the first x,
  // the former x=1, which is why x=2 is left over.
  EXPECT_EQ(document.SetValue("a", "x", nullptr), 1);
  EXPECT_EQ(Describe(document), "L:x=loose\n|S:a| V:;x=no\n| K:k=v|S:A| K:x=2|S: b |");
  EXPECT_EQ(document.RemoveSection("B"), 1);
  EXPECT_EQ(document.RemoveSection("B"), 0);
  // Only the first section of the name goes, together with its comment and the added k; [A] stays.
  EXPECT_EQ(document.RemoveSection("a"), 1);
  EXPECT_EQ(document.Render(), "x=loose\n[A]\nx=2\n");
  document.Clear();
  EXPECT_TRUE(document.Sections().empty());
  // An emptied document refuses to save, and the file still holds its first bytes because the
  // edits above changed memory alone.
  EXPECT_EQ(document.Save(path.c_str()), 0);
  EXPECT_EQ(test::ReadBytes(path), OnDisk("x=loose\n[a]\n;x=no\n[A]\nx=1\nx=2\n"));
}

}  // namespace
}  // namespace vantor
