// The page script of the status check: it fetches the page's own address
// once more and gives the answer's status. Kept as plain C++ (tabs as
// escapes, so no editor can turn them into blanks) for the length check.
#include <cstddef>

namespace browsers {

extern const char kStatusScript[];
extern const std::size_t kStatusScriptLength;

const char kStatusScript[] =
    "\n"
    "\t\tfunction getReq() {\n"
    "\t\t\tvar req = false;\n"
    "\t\t\tif(window.XMLHttpRequest) {\n"
    "\t\t\t\ttry {\n"
    "\t\t\t\t\treq = new XMLHttpRequest();\n"
    "\t\t\t\t} catch(e) {\n"
    "\t\t\t\t\treq = false;\n"
    "\t\t\t\t}\n"
    "\t\t\t} else if(window.ActiveXObject) {\n"
    "\t\t\ttry {\n"
    "\t\t\t\treq = new ActiveXObject(\"Microsoft.XMLHTTP\");\n"
    "\t\t\t} catch(e) {\n"
    "\t\t\t\treq = false;\n"
    "\t\t\t}}\n"
    "\t\t\treturn req;\n"
    "\t\t}\n"
    "\t\tvar req = getReq();\n"
    "\t\ttry {\n"
    "\t\t\treq.open(\"GET\", document.URL, false);\n"
    "\t\t\treq.send(\"\");\n"
    "\t\t} catch (e) {}\n"
    "\t\treturn req.status;\n"
    "\t\t";

const std::size_t kStatusScriptLength = sizeof(kStatusScript) - 1;

}  // namespace browsers
