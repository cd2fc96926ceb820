// The status check's page script must stay byte for byte as it is: a line
// feed, 22 lines indented with tabs only, then two tabs.
#include <cstddef>
#include <string>

#include <gtest/gtest.h>

namespace browsers {
extern const char kStatusScript[];
extern const std::size_t kStatusScriptLength;
}

TEST(StatusScript, ExactText) {
    std::string script(browsers::kStatusScript, browsers::kStatusScriptLength);
    EXPECT_EQ(script.size(), 440u);
    EXPECT_EQ(script.rfind("\n\t\tfunction getReq() {\n", 0), 0u);
    EXPECT_EQ(script.substr(script.size() - 23), "\t\treturn req.status;\n\t\t");
    std::size_t lines = 0;
    for (std::size_t at = 0; at < script.size(); ++at) {
        if (script[at] != '\n') continue;
        ++lines;
        if (at + 1 < script.size()) EXPECT_NE(script[at + 1], ' ') << "line " << lines;
    }
    EXPECT_EQ(lines, 23u);
    EXPECT_EQ(script.find("    "), std::string::npos);
}
