// The SVG picture as a browser shows it: headless Chromium renders plots of files written
// by DISPLAY to PNG screenshots. Skipped where Chromium is not installed. Set
// TVIS_PICTURE_DIR to keep the screenshots for a look.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <regex>
#include <string>

#include "display_fixture.hpp"
#include "display_file.hpp"
#include "plot_model.hpp"
#include "support/run_binary.hpp"
#include "svg_plot.hpp"

namespace vesk::tvis {
namespace {

using testing::PatternSetup;
using testing::write_display_file;
using vesk::testing::Console;
using vesk::testing::PrivateDir;
using vesk::testing::slurp;

std::string chromium_program() {
  for (const char* name : {"chromium", "chromium-browser"}) {
    const std::string probe = std::string("command -v ") + name + " > /dev/null 2>&1";
    if (std::system(probe.c_str()) == 0) return name;
  }
  return {};
}

// Width and height from a PNG's IHDR chunk.
std::pair<int, int> png_size(const std::string& png) {
  if (png.size() < 24 || png.compare(1, 3, "PNG") != 0) return {0, 0};
  auto be32 = [&png](std::size_t at) {
    return (static_cast<unsigned char>(png[at]) << 24) | (static_cast<unsigned char>(png[at + 1]) << 16) |
           (static_cast<unsigned char>(png[at + 2]) << 8) | static_cast<unsigned char>(png[at + 3]);
  };
  return {static_cast<int>(be32(16)), static_cast<int>(be32(20))};
}

TEST(TvisPicture, ChromiumRendersTheSvgPlots) {
  const std::string chromium = chromium_program();
  if (chromium.empty()) GTEST_SKIP() << "chromium is not installed";
  PrivateDir dir;
  Console console;
  const char* keep = std::getenv("TVIS_PICTURE_DIR");
  const std::filesystem::path out = keep ? std::filesystem::path(keep) : dir.path();
  std::filesystem::create_directories(out);

  struct Shot {
    const char* name;
    PatternSetup setup;
    const char* range;
  };
  for (const Shot& shot : {Shot{"after-cycles-two-lines", {1, 2, 20.0f, 0.02f, 4001, true}, ""},
                           Shot{"preview-one-line", {0, 1, 20.0f, 0.02f, 4001, true}, ""},
                           Shot{"zoom-two-lines", {1, 2, 20.0f, 0.02f, 4001, true}, "40:46"}}) {
    SCOPED_TRACE(shot.name);
    write_display_file(shot.setup);
    TwoThetaRange range;
    if (*shot.range) {
      ASSERT_TRUE(parse_range(shot.range, range));
    }
    const std::string svg = render_svg(build_plot(read_display_file(dir.file("xydata")), range));
    const std::filesystem::path svg_file = out / (std::string(shot.name) + ".svg");
    const std::filesystem::path png_file = out / (std::string(shot.name) + ".png");
    ASSERT_EQ(write_file_atomically(svg_file.string(), svg), "");
    std::filesystem::remove(png_file);

    std::smatch m;
    ASSERT_TRUE(std::regex_search(svg, m, std::regex("height=\"([0-9.]+)\"")));
    const int height = static_cast<int>(std::stod(m[1]) + 0.5);
    const std::filesystem::path profile = dir.path() / (std::string("profile-") + shot.name);
    std::filesystem::create_directories(profile);
    const std::string command =
        "timeout 120 " + chromium +
        " --headless --no-sandbox --disable-gpu --no-first-run --disable-background-networking"
        " --disable-component-update --disable-sync --hide-scrollbars"
        " --user-data-dir='" + profile.string() + "' --window-size=1000," + std::to_string(height) +
        " --screenshot='" + png_file.string() + "' 'file://" + svg_file.string() + "' > '" +
        (dir.path() / "chromium.log").string() + "' 2>&1";
    const int raw = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(raw) && WEXITSTATUS(raw) == 0) << slurp(dir.path() / "chromium.log");
    const std::string png = slurp(png_file);
    EXPECT_EQ(png_size(png), std::make_pair(1000, height));
    EXPECT_GT(png.size(), 20000u);  // a picture, not an empty page
    if (keep) std::cout << "picture: " << png_file.string() << "\n";
  }
}

}  // namespace
}  // namespace vesk::tvis
