#include "shell/ponte.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <vector>

namespace vlm {
namespace {

TEST(CodaLavori, RunsJobsOneAtATimeInArrivalOrder) {
  CodaLavori coda;
  std::vector<int> ordine;
  std::atomic<int> in_corso{0};
  std::atomic<bool> sovrapposti{false};
  std::promise<void> fatto;
  for (int i = 0; i < 200; ++i) {
    coda.accoda([&, i] {
      if (in_corso.fetch_add(1) != 0) sovrapposti = true;
      ordine.push_back(i);
      in_corso.fetch_sub(1);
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

}  // namespace
}  // namespace vlm
