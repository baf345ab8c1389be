#include <gtest/gtest.h>

#include "dxf/analysis.h"
#include "support/test_support.h"

namespace orvalia {
namespace {

const std::string kFixtures = ORVALIA_FIXTURES "/view/";

// A plate with an outline, a hole, a half hole, a point, a text, a block reference and two
// faces, between a header, a block and an objects section: opened, plotted, then projected.
TEST(GoldenTrace, PlatePlottedAndProjected) {
    testing::Desk desk;
    ASSERT_EQ(desk.Open(testing::ReadFile(kFixtures + "plate.dxf")), "");
    EXPECT_EQ(desk.window.messages,
              (std::vector<std::string>{
                  "5 layer names found: \r\nOUTLINE\r\nHOLES\r\n0\r\nNOTES\r\nFACES\r\n",
                  std::string(kBlocksNotice), std::string(kFacesNotice)}));
    ASSERT_EQ(desk.Plot(), "");
    ASSERT_EQ(desk.Faces(), "");
    testing::ExpectGolden(desk.canvas.Log(), "view/plate.plot-faces.log");
}

}  // namespace
}  // namespace orvalia
