/*
 * Exercises the job queue, the cutter of UTF-8 text and the store that hands out long answers in
 * parts. A long answer passes through three calls in order: `valore_da_dividere` takes the value
 * out of the text, `conserva` files it under an id and returns the first part, and `parte` gives
 * the others until each has been taken once. The helpers cut and join the text again, so the tests
 * can compare the rebuilt value byte by byte. Each test makes its own queue or store and leaves
 * nothing to the next.
 */
#include "shell/ponte.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <string>
#include <vector>

namespace vlm {
namespace {

TEST(CodaLavori, RunsJobsOneAtATimeInArrivalOrder) {
  CodaLavori coda;
  std::vector<int> ordine;
  // Counts the jobs now running: a job that finds it above 0 on entry has overlapped another.
  // `ordine` needs no lock as long as that never happens, because this thread reads it only after
  // the wait below.
  std::atomic<int> in_corso{0};
  std::atomic<bool> sovrapposti{false};
  std::promise<void> fatto;
  for (int i = 0; i < 200; ++i) {
    coda.accoda([&, i] {
      if (in_corso.fetch_add(1) != 0) sovrapposti = true;
      ordine.push_back(i);
      in_corso.fetch_sub(1);
      // Only the last job queued releases the wait, so with arrival order kept the 199 others have
      // finished by then.
      if (i == 199) fatto.set_value();
    });
  }
  fatto.get_future().wait();
  EXPECT_FALSE(sovrapposti);
  ASSERT_EQ(ordine.size(), 200u);
  for (int i = 0; i < 200; ++i) EXPECT_EQ(ordine[i], i);
}

TEST(CodaLavori, JobsRunOffTheCallingThread) {
  CodaLavori coda;
  std::promise<std::thread::id> id;
  coda.accoda([&] { id.set_value(std::this_thread::get_id()); });
  EXPECT_NE(id.get_future().get(), std::this_thread::get_id());
  coda.ferma();
  coda.accoda([] { FAIL() << "a stopped queue runs nothing"; });
}

// The parts of a text as `tagli_utf8` cuts it.
std::vector<std::string> parti_di(const std::string& testo, std::size_t dimensione) {
  std::vector<std::string> parti;
  std::size_t da = 0;
  // `tagli_utf8` gives the end of each part, not its start or length, and the last end is the size
  // of the text. "abcdefghi" cut at 8 gives 8 and 9, hence "abcdefgh" and "i".
  for (std::size_t fine : tagli_utf8(testo, dimensione)) {
    parti.push_back(testo.substr(da, fine - da));
    da = fine;
  }
  return parti;
}

// True when the text is whole UTF-8 characters: it neither starts nor ends inside one.
bool caratteri_interi(const std::string& t) {
  if (t.empty()) return true;
  // Bytes of the form 10xxxxxx continue a character, so a text that begins with one was cut inside
  // it.
  if ((static_cast<unsigned char>(t.front()) & 0xC0) == 0x80) return false;
  std::size_t i = t.size();
  int seguito = 0;
  // Steps back over the continuation bytes to the lead byte of the last character. For E2 89 A4 it
  // counts 2, which is what E2 calls for; for E2 89 it counts 1 and the text is rejected. Only the
  // two ends are examined, since a cut can do no harm elsewhere.
  while (i > 0 && (static_cast<unsigned char>(t[i - 1]) & 0xC0) == 0x80) {
    --i;
    ++seguito;
  }
  if (i == 0) return false;
  const auto c = static_cast<unsigned char>(t[i - 1]);
  const int attesi = c < 0x80 ? 0 : c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : 1;
  return seguito == attesi;
}

TEST(TagliUtf8, NeverCutsACharacterAndPartsMakeTheText) {
  // Characters of 1, 2, 3 and 4 bytes, so that cuts of every size fall inside each kind.
  std::string testo;
  // One round is 12 bytes (1 + 2 + 3 + 4, then a quote and a backslash), so 2400 in all. Sizes
  // such as 5, 7 and 11 share no factor with 12, which makes the cuts drift through the round.
  for (int i = 0; i < 200; ++i) testo += "a\xC3\xA9\xE2\x89\xA4\xF0\x9F\x98\x80\"\\";
  // 4 is the least size that can work: a smaller part could not hold the longest character whole.
  for (std::size_t dimensione : {4u, 5u, 6u, 7u, 8u, 9u, 10u, 11u, 13u, 64u, 1000u}) {
    auto parti = parti_di(testo, dimensione);
    std::string unite;
    for (const auto& p : parti) {
      EXPECT_TRUE(caratteri_interi(p)) << dimensione;
      EXPECT_LE(p.size(), dimensione);
      EXPECT_FALSE(p.empty()) << dimensione;
      unite += p;
    }
    EXPECT_EQ(unite, testo) << dimensione;
  }
}

TEST(TagliUtf8, ShortAndEmptyTextsAreOnePart) {
  EXPECT_EQ(tagli_utf8("", 8), std::vector<std::size_t>{0});
  EXPECT_EQ(tagli_utf8("abc", 8), std::vector<std::size_t>{3});
  EXPECT_EQ(tagli_utf8("abcdefgh", 8), std::vector<std::size_t>{8});
  EXPECT_EQ(tagli_utf8("abcdefghi", 8), (std::vector<std::size_t>{8, 9}));
}

// An answer's text of `n` bytes: {"ok":[ … ]} with characters beyond ASCII.
std::string risposta_lunga(std::size_t n) {
  // Each round adds 12 bytes, so the value ends up between `n` and `n` + 11 bytes long, and the
  // answer 7 bytes longer.
  std::string valore = "[";
  while (valore.size() < n) valore += "\"\xE2\x89\xA4\xF0\x9F\x98\x80 x\",";
  // Overwrites the last comma, which keeps the length and the JSON valid. `n` must be above 1, or
  // the opening bracket would be overwritten instead.
  valore.back() = ']';
  return "{\"ok\":" + valore + "}";
}

TEST(RisposteLunghe, OnlyLongValueAnswersCrossInParts) {
  std::string corta = "{\"ok\":[1,2,3]}";
  EXPECT_FALSE(RisposteLunghe::valore_da_dividere(corta));
  EXPECT_EQ(corta, "{\"ok\":[1,2,3]}");
  // An error, a byte answer and a plain text, each past the threshold: length alone does not make
  // an answer divisible, and a refused text must stay as it was, hence the copy.
  for (std::string altra : {"{\"err\":{\"key\":\"" + std::string(RisposteLunghe::SOGLIA, 'x') + "\"}}",
                            "{\"byte\":\"" + std::string(RisposteLunghe::SOGLIA, 'A') + "\"}",
                            "Command " + std::string(RisposteLunghe::SOGLIA, 'x') + " not found"}) {
    const std::string prima = altra;
    EXPECT_FALSE(RisposteLunghe::valore_da_dividere(altra));
    EXPECT_EQ(altra, prima);
  }
  std::string lunga = risposta_lunga(RisposteLunghe::SOGLIA + 1);
  // Drops the 6 bytes of {"ok": at the front and the closing brace, 7 in all.
  const std::string valore = lunga.substr(6, lunga.size() - 7);
  auto diviso = RisposteLunghe::valore_da_dividere(lunga);
  ASSERT_TRUE(diviso);
  EXPECT_EQ(*diviso, valore);
}

// The reply's first line, and the text after it.
std::pair<std::string, std::string> testa_e_corpo(const std::string& risposta) {
  const auto a = risposta.find('\n');
  EXPECT_NE(a, std::string::npos);
  return {risposta.substr(0, a), risposta.substr(a + 1)};
}

TEST(RisposteLunghe, PartsRebuildTheAnswerAndTheLastDropsIt) {
  // Three full parts and a rest of about 1000 bytes, hence the four parts asserted below.
  std::string risposta = risposta_lunga(3 * RisposteLunghe::PARTE + 1000);
  std::string valore = *RisposteLunghe::valore_da_dividere(risposta);
  RisposteLunghe lunghe;
  auto [testa, corpo] = testa_e_corpo(lunghe.conserva("id-1", valore));
  const auto tagli = tagli_utf8(valore, RisposteLunghe::PARTE);
  ASSERT_EQ(tagli.size(), 4u);
  // `lunghezza` and `prima` count bytes, not characters: the whole value and the part that travels
  // with this reply.
  EXPECT_EQ(testa, "{\"parti\":4,\"id\":\"id-1\",\"lunghezza\":" + std::to_string(valore.size()) +
                       ",\"prima\":" + std::to_string(corpo.size()) + "}");
  std::string unito = corpo;
  // These refusals come before the loop on purpose: they must not count as parts taken, or the
  // answer would be dropped too early.
  EXPECT_FALSE(lunghe.parte("id-2", 1)) << "an id never given";
  EXPECT_FALSE(lunghe.parte("id-1", 0)) << "the first part came with the reply";
  EXPECT_FALSE(lunghe.parte("id-1", 4)) << "past the last part";
  for (std::size_t k = 1; k < 4; ++k) {
    auto parte = lunghe.parte("id-1", k);
    ASSERT_TRUE(parte) << k;
    auto [t, c] = testa_e_corpo(*parte);
    EXPECT_EQ(t, "{\"parte\":" + std::to_string(k) + "}");
    EXPECT_TRUE(caratteri_interi(c));
    unito += c;
  }
  EXPECT_EQ(unito, valore);
  EXPECT_EQ(lunghe.quante(), 0u);
  EXPECT_FALSE(lunghe.parte("id-1", 3)) << "gone once its last part was taken";
}

// Parts asked for several at a time may be taken in any order: each order rebuilds the
// answer, and the answer is kept until every part has been taken once.
TEST(RisposteLunghe, PartsTakenInAnyOrderRebuildTheAnswer) {
  std::string risposta = risposta_lunga(4 * RisposteLunghe::PARTE + 1000);
  const std::string valore = *RisposteLunghe::valore_da_dividere(risposta);
  // In each order the final step is the first to take some part that was still missing, so the
  // answer is held until then. In 1, 1, 3, 2, 2, 4 the five first steps cover three parts, and
  // repeats are served again.
  const std::vector<std::vector<std::size_t>> ordini = {
      {1, 2, 3, 4}, {4, 3, 2, 1}, {2, 4, 1, 3}, {1, 1, 3, 2, 2, 4}, {4, 4, 1, 2, 3}};
  for (const auto& ordine : ordini) {
    RisposteLunghe lunghe;
    auto [testa, prima] = testa_e_corpo(lunghe.conserva("id-1", valore));
    // Slot 0 is for the part that came with the reply; a repeated part just overwrites its own
    // slot.
    std::vector<std::string> parti(5);
    parti[0] = prima;
    for (std::size_t i = 0; i < ordine.size(); ++i) {
      EXPECT_EQ(lunghe.quante(), 1u) << "kept while a part is missing, step " << i;
      auto parte = lunghe.parte("id-1", ordine[i]);
      ASSERT_TRUE(parte) << ordine[i];
      auto [t, c] = testa_e_corpo(*parte);
      EXPECT_EQ(t, "{\"parte\":" + std::to_string(ordine[i]) + "}");
      parti[ordine[i]] = c;
    }
    std::string unito;
    for (const auto& p : parti) unito += p;
    EXPECT_EQ(unito, valore);
    EXPECT_EQ(lunghe.quante(), 0u) << "dropped once every part was taken";
    EXPECT_FALSE(lunghe.parte("id-1", ordine.back()));
  }
}

TEST(RisposteLunghe, AWindowKeepsAFewAnswersAndDropsThemAll) {
  std::string risposta = risposta_lunga(RisposteLunghe::PARTE + 1000);
  const std::string valore = *RisposteLunghe::valore_da_dividere(risposta);
  RisposteLunghe lunghe;
  // The bound is inclusive, so one answer more than the store keeps goes in and "id-0" has to
  // leave.
  for (std::size_t i = 0; i <= RisposteLunghe::MASSIME; ++i) lunghe.conserva("id-" + std::to_string(i), valore);
  EXPECT_EQ(lunghe.quante(), RisposteLunghe::MASSIME);
  EXPECT_FALSE(lunghe.parte("id-0", 1)) << "the oldest pushed out by the newest";
  EXPECT_TRUE(lunghe.parte("id-1", 1));
  lunghe.svuota();
  // Asks for "id-2" because "id-1" had two parts and lost its last one just above: its refusal
  // would say nothing about `svuota`.
  EXPECT_FALSE(lunghe.parte("id-2", 1));
  // An answer of one part is given whole and not kept.
  std::string una = "[" + std::string(100, '1') + "]";
  auto [testa, corpo] = testa_e_corpo(lunghe.conserva("id-9", una));
  EXPECT_EQ(corpo, una);
  EXPECT_EQ(lunghe.quante(), 0u);
}

}  // namespace
}  // namespace vlm
