// An element's tag and attributes read together with the page's address, in
// the one page script an action sends anyway just before it acts: the
// address is what a click compares with afterwards to tell a new page.
#include "actions.hpp"

namespace browsers {

namespace {

// The top document's address, as the session's own address read gives it
// from whatever frame the session is in; null where the script cannot stand
// in for that read: a top document of another origin, the browser's error
// page (whose document has an address of its own), a named element in
// place of the text.
const char* const kAddressTail =
    "var topDoc = null;"
    "try { topDoc = window.top.document; } catch (e) {}"
    "var url = topDoc && topDoc.URL;"
    "out.push(typeof url == 'string' && !/^(chrome-error:|about:neterror)/.test(url)"
    " ? url : null);";

}  // namespace

TagRead tag_attributes_and_url(const Globals& g, py::object self, py::handle element,
                               std::initializer_list<const char*> names) {
    py::list read;
    try {
        read = tag_and_attributes(g, element, names, kAddressTail);
    } catch (py::error_already_set& e) {
        if (!e.matches(g["WebDriverException"])) throw;
        no_dialog_ridden_out(g, e);
        // One by one, in the order of before: each meets the error its own way.
        py::object url = self.attr("url");
        return {tag_and_attributes(g, element, names), url};
    }
    py::object url = read.attr("pop")();
    return {read, PyUnicode_Check(url.ptr()) ? shown_url(url) : py::object(self.attr("url"))};
}

}  // namespace browsers
