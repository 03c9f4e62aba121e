#include "profile/engine/format/text_scan.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "profile/engine/read/bulk_scan.h"
#include "profile/engine/platform/file_system.h"
#include "profile/engine/format/ini_line.h"
#include "support/line_reader.h"
#include "profile/engine/read/scan_window.h"
#include "tests/profile/engine/engine_test_support.h"
#include "tests/profile/support/profile_generator.h"

namespace vantor {
namespace {

using support::TempDirectory;
using test::WriteBytes;

// The text a stream of the mode gives for the bytes.
std::string StreamText(const std::string& bytes, TextMode mode) {
  if (mode == TextMode::kAsIs) return bytes;
  std::string text;
  for (size_t i = 0; i < bytes.size(); ++i) {
    if (bytes[i] == kEndOfTextByte) break;
    if (bytes[i] == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') continue;
    text += bytes[i];
  }
  return text;
}

// fgets into a buffer of kLineBufferSize bytes, piece by piece, each cut at
// its first NUL as the line rules see it; only the first piece of a line
// counts, the rest of the line is drained.
std::vector<std::string> FirstPiecesOfLines(const std::string& text) {
  std::vector<std::string> pieces;
  size_t at = 0;
  while (at < text.size()) {
    size_t end = at;
    while (end < text.size() && end - at < kMaxPieceLength && text[end] != '\n') ++end;
    if (end < text.size() && end - at < kMaxPieceLength) ++end;  // the line feed
    const std::string piece = text.substr(at, end - at);
    pieces.push_back(piece.substr(0, piece.find('\0')));
    if (piece.back() != '\n') {
      end = text.find('\n', end);
      end = end == std::string::npos ? text.size() : end + 1;
    }
    at = end;
  }
  return pieces;
}

// Collects what a PieceScanner hands over, as stream text. With a wanted
// name, headers of other names may be passed over.
struct Collector {
  TextMode mode;
  bool everyPiece = true;
  std::vector<std::string> pieces;
  const PreparedName* wanted = nullptr;
  BracketProbe probe;

  bool WantsEveryPiece() const { return everyPiece; }
  BracketProbe Probe() const { return probe; }
  bool MayOpen(std::string_view text) const { return wanted == nullptr || wanted->MayStartAt(text); }
  // As the line rules see it: up to its first NUL.
  void OnPiece(std::string_view piece) {
    pieces.push_back(StreamText(std::string(piece.substr(0, piece.find('\0'))), mode));
  }
};

// Feeds the bytes in windows of random sizes, carrying what is not consumed.
std::vector<std::string> ScanInWindows(const std::string& bytes, TextMode mode, std::mt19937& random,
                                       bool everyPiece, const std::string* wanted = nullptr) {
  Collector collector{mode, everyPiece, {}, nullptr, {}};
  const std::string name = wanted != nullptr ? *wanted : std::string();
  const PreparedName prepared(name);  // holds a view of the name
  if (wanted != nullptr && !prepared.Trimmed().empty()) {
    const std::string_view trimmed = prepared.Trimmed();
    collector.wanted = &prepared;
    collector.probe.Add(trimmed);
  }
  PieceScanner scanner(mode);
  std::string held;
  size_t next = 0;
  for (;;) {
    const size_t chunk = 1 + random() % (random() % 2 ? 64 : 20000);
    held += bytes.substr(next, chunk);
    next = std::min(bytes.size(), next + chunk);
    const bool atEnd = next == bytes.size();
    const size_t consumed = scanner.Scan(held.data(), held.data() + held.size(), atEnd, collector);
    held.erase(0, consumed);
    if (atEnd || scanner.TextEnded()) {
      EXPECT_TRUE(held.empty());
      break;
    }
    EXPECT_LT(held.size(), kPieceLookahead);
  }
  return collector.pieces;
}

// The headers among the pieces; with a name, only those of that name.
std::vector<std::string> Headers(const std::vector<std::string>& pieces, const std::string* name = nullptr) {
  std::vector<std::string> headers;
  for (const std::string& piece : pieces) {
    const LineInfo info = ClassifyLine(piece);
    if (info.kind == LineKind::kHeader && (name == nullptr || NamesMatch(info.name, *name)))
      headers.emplace_back(info.name);
  }
  return headers;
}

std::string Show(const std::string& bytes) {
  std::string shown;
  for (unsigned char c : bytes.substr(0, 200)) {
    if (c >= 0x20 && c < 0x7F)
      shown += static_cast<char>(c);
    else
      shown += "\\x" + std::string(1, "0123456789ABCDEF"[c >> 4]) + "0123456789ABCDEF"[c & 15];
  }
  return shown;
}

// Lines around the cut, each line end, a CR just before the cut, a Ctrl-Z
// and NUL bytes: the pieces are the first pieces fgets gives of each line of
// the stream text, however the bytes arrive.
TEST(TextScanTest, PiecesAreTheLineReadersInBothModes) {
  std::mt19937 random(20261222);
  std::vector<std::string> inputs = {
      "",
      "a=1",
      "a=1\r\n[b]\r\nc=2\r\n",
      "a\rb\r\n\r\r\n\n\r",
      std::string(kMaxPieceLength - 1, 'x') + "\r\n" + "[s]\n",
      std::string(kMaxPieceLength, 'x') + "\r\n" + "[s]\n",
      std::string(kMaxPieceLength - 1, 'x') + "\r\r\n",
      std::string(kMaxPieceLength, 'x') + "\n[s]",
      std::string(kMaxPieceLength - 1, 'x') + "[s]\n",
      std::string(kMaxPieceLength * 3 + 5, 'y') + "\r\n",
      std::string(kMaxPieceLength, 'z') + "[tail]\r\n[next]\r\n",
      "[a]\x1A[b]\r\n",
      "k=v\0[hidden]\r\n[shown]\r\n",
  };
  test::GeneratorSettings settings;
  for (int i = 0; i < 300; ++i) {
    settings.maxLines = i % 10 == 0 ? 4000 : 60;
    inputs.push_back(test::GenerateProfile(random, settings));
  }
  for (const std::string& bytes : inputs) {
    for (TextMode mode : {TextMode::kCrt, TextMode::kAsIs}) {
      const std::vector<std::string> expected = FirstPiecesOfLines(StreamText(bytes, mode));
      ASSERT_EQ(ScanInWindows(bytes, mode, random, true), expected) << Show(bytes);
      // Skipping pieces that cannot be headers loses none of the headers,
      // and passing over headers of other names none of the wanted name's.
      ASSERT_EQ(Headers(ScanInWindows(bytes, mode, random, false)), Headers(expected)) << Show(bytes);
      const std::vector<std::string> names = Headers(expected);
      const std::string wanted = names.empty() ? "Printer" : names[random() % names.size()];
      ASSERT_EQ(Headers(ScanInWindows(bytes, mode, random, false, &wanted), &wanted),
                Headers(expected, &wanted))
          << Show(bytes) << " / " << wanted;
    }
  }
}

// The same on files through the engine's own stream (the C runtime's text
// mode on Windows), against the bulk reads in chunks.
TEST(TextScanTest, BulkReadsOfFilesGiveTheStreamsPieces) {
  std::mt19937 random(7);
  TempDirectory dir;
  const std::string path = dir.Path("pieces.ini");
  test::GeneratorSettings settings;
  for (int i = 0; i < 120; ++i) {
    // Beyond one chunk of the stack's window now and then, and of the large one.
    settings.maxLines = i % 20 == 0 ? 40000 : i % 4 == 0 ? 6000 : 80;
    const std::string bytes = test::GenerateProfile(random, settings);
    WriteBytes(path, bytes);
    std::vector<std::string> streamPieces;
    {
      FilePtr file(fopen(path.c_str(), "rt"));
      ASSERT_TRUE(file);
      LineReader reader(file.get());
      while (reader.Next()) {
        streamPieces.emplace_back(reader.piece());
        reader.SkipRestOfLine();
      }
    }
    // Through the process's large window, and through the stack's while
    // another scan holds it.
    Collector collector{kStreamTextMode, true, {}, nullptr, {}};
    ASSERT_EQ(ScanFileWith(path.c_str(), kStreamTextMode, collector), OpenOutcome::kOpened);
    ASSERT_EQ(collector.pieces, streamPieces) << Show(bytes);
    const LargeScanWindow held;
    ASSERT_NE(held.Data(), nullptr);
    Collector onStack{kStreamTextMode, true, {}, nullptr, {}};
    ASSERT_EQ(ScanFileWith(path.c_str(), kStreamTextMode, onStack), OpenOutcome::kOpened);
    ASSERT_EQ(onStack.pieces, streamPieces) << Show(bytes);
  }
}

// One scan at a time holds the large window; it is free again once given back.
TEST(TextScanTest, TheLargeWindowIsHeldByOneScanAtATime) {
  {
    const LargeScanWindow first;
    ASSERT_NE(first.Data(), nullptr);
    const LargeScanWindow second;
    EXPECT_EQ(second.Data(), nullptr);
  }
  const LargeScanWindow again;
  EXPECT_NE(again.Data(), nullptr);
}

}  // namespace
}  // namespace vantor
