// Streams the body of an HTTP GET into a file, chunk by chunk, with progress
// reported to an optional callable.
#include "common.hpp"
#include "toolkin.hpp"

namespace toolkin {

namespace {

// The preferred block size of the file system that holds `dir`; 4096 where
// the interpreter has no such query.
py::object block_size(const Globals& g, py::handle dir) {
    py::object statvfs = tessaly::attr_or(g["os"], "statvfs", py::handle());
    if (!statvfs) return py::int_(4096);
    return statvfs(dir).attr("f_bsize");
}

// Raw bytes the client has read of the body, before any content decoding;
// None when the response cannot tell.
py::object bytes_received(py::handle response) {
    try {
        return response.attr("raw").attr("tell")();
    } catch (py::error_already_set& e) {
        if (!e.matches(PyExc_AttributeError)) throw;
        return py::none();
    }
}

// The announced body length; 0 (unknown) unless the header is a positive
// whole number of decimal digits: a negative or malformed one would make
// the chunks one byte long and the progress bar grow with every chunk.
py::object announced_length(py::dict headers) {
    py::object announced = headers.attr("get")("content-length", py::str(""));
    if (!PyUnicode_Check(announced.ptr())) return py::int_(0);
    py::object text = announced.attr("strip")();
    if (!truth(text) || !truth(text.attr("isascii")()) || !truth(text.attr("isdigit")()))
        return py::int_(0);
    return py::int_(text);
}

// The body into the file, and the check that none of it is missing.
void write_body(const Globals& g, py::handle response, py::object url, py::object opened,
                py::object length, py::object bsize, py::object progress) {
    py::object value = py::int_(0);
    bool report = truth(progress);
    with_open(opened, [&](py::object file) {
        for (py::handle chunk : response.attr("iter_content")(bsize)) {
            file.attr("write")(chunk);
            value = value + bsize;
            if (report) progress(length, value);
        }
        return true;
    });

    // The client does not enforce Content-Length: a body cut short would
    // otherwise pass for a whole one.
    if (truth(length)) {
        py::object got = bytes_received(response);
        if (!got.is_none() && got < length) {
            py::object missing = length - got;
            py::object err = g["requests"].attr("exceptions").attr("ChunkedEncodingError");
            tessaly::raise_instance(
                err, py::str("Загрузка {} прервана: получено {} байт, не хватает {}")
                         .format(tessaly::mask_password(url), got, missing));
        }
    }
    if (report) tessaly::builtin("print")();
}

bool stream_to_file(const Globals& g, py::handle response, py::object url, py::object path,
                    py::object name, py::object progress) {
    py::dict headers = lowered_headers(response);
    py::object length = announced_length(headers);

    // The directory is made before its file system is asked for a block
    // size, so a missing directory is created rather than an error.
    py::object dir = g["rMkDir"](path);
    py::object bsize = block_size(g, dir) * py::int_(128);
    if (truth(length)) {
        py::object fiftieth = length.attr("__truediv__")(py::int_(50));
        if (bsize > fiftieth) {
            // At least one byte: a chunk size of 0 would never end.
            bsize = py::int_(fiftieth);
            if (bsize < py::int_(1)) bsize = py::int_(1);
        }
    }
    py::object target = g["os"].attr("path").attr("join")(dir, name);
    py::object opened = tessaly::builtin("open")(target, "wb");
    try {
        write_body(g, response, url, opened, length, bsize, progress);
    } catch (py::error_already_set&) {
        // A download cut short, by an error or an interrupt, leaves no part
        // of a file that could pass for the whole.
        try {
            g["udalit"](target);
        } catch (py::error_already_set& ignored) {
            if (!ignored.matches(PyExc_OSError)) throw;
        }
        throw;
    }
    return true;
}

}  // namespace

bool download(const Globals& g, py::object url, py::object path, py::object name,
              py::object progress, py::object timeout) {
    py::dict kw = request_kwargs(timeout);
    kw["stream"] = true;
    kw["allow_redirects"] = true;
    py::object response = g["requests"].attr("get")(url, **kw);
    // The connection of a streamed answer is released also when it fails.
    return with_open(response, [&](py::object r) {
        return status_ok(r.attr("status_code")) && stream_to_file(g, r, url, path, name, progress);
    });
}

}  // namespace toolkin
