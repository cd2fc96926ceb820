// The selector language: one selector text becomes a locator (index,
// strategy, value). Texts stay Python texts throughout, so white space,
// digits and comparisons are the interpreter's own.
#include "browsers.hpp"

namespace browsers {

namespace {

// is_css looks a selector's leading name up by exact comparison, so spelling and case count: "div"
// can be found, "DIV" can't. A bare word found there is searched as a CSS tag; one that isn't goes
// on to the contained-text search.
const char* const kTags[] = {
    "a", "abbr", "address", "area", "article", "aside", "audio", "b", "base", "bdi", "bdo",
    "blockquote", "body", "br", "button", "canvas", "caption", "cite", "code", "col", "colgroup",
    "data", "datalist", "dd", "del", "details", "dfn", "dialog", "div", "dl", "dt", "em", "embed",
    "fieldset", "figcaption", "figure", "footer", "form", "h1", "h2", "h3", "h4", "h5", "h6",
    "head", "header", "hr", "html", "i", "iframe", "img", "input", "ins", "kbd", "label",
    "legend", "li", "link", "main", "map", "mark", "meta", "meter", "nav", "noscript", "object",
    "ol", "optgroup", "option", "output", "p", "param", "picture", "pre", "progress", "q", "ruby",
    "rb", "rt", "rtc", "rp", "s", "samp", "script", "section", "select", "small", "source",
    "span", "strong", "style", "sub", "summary", "sup", "table", "tbody", "td", "template",
    "textarea", "tfoot", "th", "thead", "time", "title", "tr", "track", "u", "ul", "var", "video",
    "wbr", "search", "svg", "menu", "noindex", "acronym", "blink", "font", "nobr", "strike",
    "applet", "bgsound", "center", "marquee", "frameset"};

struct Prefix {
    const char* text;
    const char* strategy;     // attribute of By
    const char* xpath;        // template for the text, or nullptr for the text itself
};

// The first entry that starts the stripped selector wins. No entry is the beginning of another, so
// their order does not matter; a new one should keep to that.
const Prefix kPrefixes[] = {
    {"id::", "ID", nullptr},
    {"name::", "NAME", nullptr},
    {"xpath::", "XPATH", nullptr},
    {"class::", "CLASS_NAME", nullptr},
    {"css::", "CSS_SELECTOR", nullptr},
    {"link::", "LINK_TEXT", nullptr},
    {"plink::", "PARTIAL_LINK_TEXT", nullptr},
    {"tag::", "TAG_NAME", nullptr},
    {"pht::", "XPATH", "//*[normalize-space(@placeholder)=normalize-space(%s)]"},
    {"text::", "XPATH", "//*[normalize-space(text()) = normalize-space(%s)]"},
};

const char* const kContainedText = "//*[contains(normalize-space(text()), normalize-space(%s))]";

// `sub in text`, with the interpreter's own errors for a value that is no text.
bool has(py::handle text, const char* sub) {
    return tessaly::contains(text, py::str(sub));
}

bool starts(py::handle text, const char* prefix) {
    return tessaly::truth(text.attr("startswith")(prefix));
}

}  // namespace

// An XPath string literal for any text: 'text' as usual; "text" when the
// text holds an apostrophe; concat() of both kinds when it holds both.
py::str xpath_literal(py::handle text) {
    py::str s = py::reinterpret_borrow<py::str>(text);
    if (!has(s, "'")) return py::str("'") + s + py::str("'");
    if (!has(s, "\"")) return py::str("\"") + s + py::str("\"");
    // XPath 1.0 has no escape inside a literal, so the text is cut at its apostrophes and each one
    // comes back in double quotes: a'b"c becomes concat('a', "'", 'b"c').
    py::list parts;
    bool first = true;
    for (py::handle chunk : s.attr("split")("'")) {
        if (!first) parts.append(py::str("\"'\""));
        first = false;
        // An apostrophe at either end, or two in a row, gives an empty chunk, which adds nothing.
        // At least two arguments remain, as concat() requires, because the chunk with the double
        // quote is never empty.
        if (tessaly::truth(chunk)) parts.append(py::str("'") + py::str(chunk) + py::str("'"));
    }
    return py::str("concat(") + py::str(", ").attr("join")(parts) + py::str(")");
}

namespace {

// The literal brings its own quotes, so a template holds a bare %s.
py::str fill(const char* tmpl, py::handle text) {
    return tessaly::format(tmpl, xpath_literal(text));
}

// The templates search the whole document ("//*"); inside an element the
// same search starts at that element (".//*").
py::str made_xpath(const char* tmpl, py::handle text, bool within) {
    py::str xpath = fill(tmpl, text);
    return within ? py::str(py::str(".") + xpath) : xpath;
}

}  // namespace

py::tuple make_html_tags() {
    py::list tags;
    for (const char* tag : kTags) tags.append(py::str(tag));
    return py::tuple(tags);
}

py::object is_css(const Globals& g, py::handle selector) {
    py::object text = py::reinterpret_borrow<py::object>(selector);
    // The marks are tried in this order, not by their place in the text, and only the first one
    // present cuts it: "div#main.item" is cut at "#" and leaves "div".
    for (const char* mark : {"#", ".", "[", ":", ">"}) {
        if (has(text, mark)) {
            text = text.attr("split")(mark, 1)[py::int_(0)];
            break;
        }
    }
    // The cut can leave a blank, as "li > a" gives "li ". A text that begins with the mark leaves
    // an empty name, which is no tag; str_locator tests such beginnings itself.
    py::object tag = text.attr("strip")();
    return py::bool_(tessaly::contains(g["HTML_TAGS"], tag));
}

// Splits off a position written from one and gives it from zero: "text[2]::Save" becomes (1,
// "text::Save") and "[3]::div" becomes (2, "div"). Without "]::" the index is None and the
// selector comes back as it was.
py::tuple sep_idx_selector(py::handle selector) {
    py::object text = py::reinterpret_borrow<py::object>(selector);
    if (!has(text, "]::")) return py::make_tuple(py::none(), text);
    // Only the first "]::" ends the position; a later one stays in the value.
    py::object parts = text.attr("split")("]::", 1);
    py::object head = parts[py::int_(0)];
    py::object rest = parts[py::int_(1)];
    auto [name, written] = tessaly::unpack<2>(head.attr("split")("["));
    // Python's int() reads the number, so blanks around it are accepted and anything that is no
    // number raises its error.
    py::object number = tessaly::builtin("int")(written);
    py::object result = tessaly::truth(name) ? py::object(name + py::str("::") + rest) : rest;
    return py::make_tuple(number - py::int_(1), result);
}

namespace {

// The tests run from explicit to guessed: prefix, XPath beginning, CSS look, then contained text.
// `within` changes only XPath built from a template; XPath written by the caller goes out
// unchanged.
py::tuple str_locator(const Globals& g, py::handle selector, bool within) {
    py::tuple split = sep_idx_selector(selector);
    py::object index = split[0];
    py::object text = split[1];
    // The stripped copy serves the tests only; the locator takes its value from the unstripped
    // text.
    py::object tested = text.attr("strip")();
    // Checked after the position is cut off, so "[2]::" with nothing behind it is refused too.
    if (!tessaly::truth(tested)) tessaly::raise_instance(g["SelectorError"], py::str("Селектор не определён"));
    py::object by = g["By"];
    for (const Prefix& p : kPrefixes) {
        if (!starts(tested, p.text)) continue;
        // White space before the prefix is dropped; after it, it is the value's.
        py::object value = text.attr("lstrip")()[py::slice(
            static_cast<Py_ssize_t>(std::char_traits<char>::length(p.text)), PY_SSIZE_T_MAX, 1)];
        if (p.xpath) value = made_xpath(p.xpath, value, within);
        return py::make_tuple(index, by.attr(p.strategy), value);
    }
    for (const char* form : {"/", "(", "./", "..", "*/"})
        if (starts(tested, form)) return py::make_tuple(index, by.attr("XPATH"), text);
    // A leading "[" counts as CSS only with a closing "]" at the end: "[name='q']" is CSS, while
    // "[draft] letter" is searched as text.
    bool css = starts(tested, ".") || starts(tested, "#") || starts(tested, "*") ||
               (starts(tested, "[") && tessaly::truth(tested.attr("endswith")("]"))) ||
               tessaly::truth(is_css(g, tested));
    if (css) return py::make_tuple(index, by.attr("CSS_SELECTOR"), text);
    // A word that is also a tag name never gets here: "button" is CSS, and "text::button" searches
    // for the word.
    return py::make_tuple(index, by.attr("XPATH"), made_xpath(kContainedText, text, within));
}

}  // namespace

py::tuple get_str_locator(const Globals& g, py::handle selector) {
    return str_locator(g, selector, false);
}

py::tuple get_step_locator(const Globals& g, py::handle selector) {
    return str_locator(g, selector, true);
}

void bind_is_css(ModuleInit& init, const Globals& g) {
    // The function is called after this binding has returned, so it keeps its own copy of g.
    init.def_fn("is_css", [g](py::object selector) { return is_css(g, selector); },
                py::arg("selector"));
}

void bind_sep_idx_selector(ModuleInit& init, const Globals& g) {
    init.def_fn("sep_idx_selector", [](py::object selector) { return sep_idx_selector(selector); },
                py::arg("selector"));
}

void bind_get_str_locator(ModuleInit& init, const Globals& g) {
    init.def_fn("get_str_locator",
                [g](py::object selector) { return get_str_locator(g, selector); },
                py::arg("selector"));
}

}  // namespace browsers
