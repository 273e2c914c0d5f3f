#include "ota/block_pipe.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace {

using gw::ota::BlockPipe;

std::string sample(std::size_t size) {
  std::string bytes(size, '\0');
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>('a' + i % 23);
  return bytes;
}

// The reader's blocks depend on the bytes only, never on the writer's pieces;
// a capacity of two blocks makes the writer wait for the reader throughout.
TEST(BlockPipe, ReaderSeesTheSameBlocksHoweverTheWriterSplitsTheBytes) {
  constexpr std::size_t kBlock = 32;
  const std::string bytes = sample(1000);
  for (const std::size_t piece : {std::size_t{1}, std::size_t{7}, kBlock, kBlock + 1, std::size_t{100}, bytes.size()}) {
    SCOPED_TRACE("pieces of " + std::to_string(piece));
    BlockPipe pipe(kBlock, 2);
    std::thread writer([&] {
      for (std::size_t at = 0; at < bytes.size(); at += piece) pipe.write(std::string_view(bytes).substr(at, piece));
      pipe.close();
    });
    std::vector<std::string> blocks;
    for (;;) {
      auto block = pipe.read();
      ASSERT_TRUE(block.ok()) << block.message();
      if (block->empty()) break;
      blocks.emplace_back(*block);
    }
    writer.join();
    ASSERT_EQ(blocks.size(), 32u);
    std::string joined;
    for (std::size_t i = 0; i < blocks.size(); ++i) {
      EXPECT_EQ(blocks[i].size(), i + 1 < blocks.size() ? kBlock : bytes.size() % kBlock) << "block " << i;
      joined += blocks[i];
    }
    EXPECT_EQ(joined, bytes);
    EXPECT_TRUE(pipe.read()->empty()) << "the end is read again as the end";
  }
}

TEST(BlockPipe, EndsAndFailures) {
  BlockPipe empty(32, 4);
  empty.close();
  EXPECT_TRUE(empty.read()->empty());

  // Bytes before a failure are never the whole archive: the reader gets the
  // failure, not the blocks still waiting.
  BlockPipe failed(32, 4);
  failed.write(sample(70));
  failed.fail("the download failed");
  auto block = failed.read();
  ASSERT_FALSE(block.ok());
  EXPECT_EQ(block.message(), "the download failed");
}

}  // namespace
