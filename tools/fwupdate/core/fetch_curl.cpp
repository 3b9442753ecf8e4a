#include "fetch.h"

#include "clock.h"
#include "error_report.h"
#include "fetch_rules.h"

#include <curl/curl.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <mutex>

namespace zemro::update {

namespace {

void global_init() {
    static std::once_flag once;
    std::call_once(once, [] {
        if (curl_global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK)
            raise("The HTTPS client could not be started.");
    });
}

struct EasyCleanup {
    void operator()(CURL* c) const { curl_easy_cleanup(c); }
};
struct ListCleanup {
    void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};
struct MultiCleanup {
    void operator()(CURLM* m) const { curl_multi_cleanup(m); }
};
using Easy = std::unique_ptr<CURL, EasyCleanup>;
using Multi = std::unique_ptr<CURLM, MultiCleanup>;
using HeaderList = std::unique_ptr<curl_slist, ListCleanup>;

// What the callbacks share: where the body goes, how much of it to keep, and when data last came.
struct Sink {
    CURL* curl = nullptr;
    std::vector<std::uint8_t>* body = nullptr;
    std::size_t limit = 0;
    std::chrono::milliseconds timeout{};
    MonotonicClock::time_point last_data{};
    bool first = true;     // no data yet in this answer
    bool keep = false;     // this answer is the final one (2xx), not a redirect or an error page
    bool cut = false;      // we stopped reading at the limit
    bool stalled = false;  // nothing came for longer than the time-out
};

// Called once the connection stands (new or reused), before the request goes out: connecting had
// its own time-out, and the wait for the answer starts afresh here.
int on_connected(void* user, char*, char*, int, int) {
    static_cast<Sink*>(user)->last_data = MonotonicClock::now();
    return CURL_PREREQFUNC_OK;
}

size_t on_header(char*, size_t, size_t n, void* user) {
    static_cast<Sink*>(user)->last_data = MonotonicClock::now();
    return n;
}

// The time-out counts from the last data, not from the start, so a slow but steady download
// goes on. True once it has run out.
bool stalled(Sink& sink) {
    if (MonotonicClock::now() - sink.last_data <= sink.timeout) return false;
    sink.stalled = true;
    return true;
}

// Called by the client whenever data moves and about once a second while it waits.
int on_progress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    return stalled(*static_cast<Sink*>(user)) ? 1 : 0;
}

size_t on_data(char* data, size_t, size_t n, void* user) {
    auto& sink = *static_cast<Sink*>(user);
    sink.last_data = MonotonicClock::now();
    if (sink.first) {
        sink.first = false;
        long status = 0;
        curl_easy_getinfo(sink.curl, CURLINFO_RESPONSE_CODE, &status);
        sink.keep = status >= 200 && status < 300;
        // Hold the body in one block from the start when the server announces its length.
        curl_off_t announced = -1;
        if (sink.keep &&
            curl_easy_getinfo(sink.curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &announced) ==
                CURLE_OK &&
            announced > 0)
            sink.body->reserve(std::min(static_cast<std::size_t>(announced), sink.limit));
    }
    if (!sink.keep) return n;  // a redirect's or an error's page: read past it
    const std::size_t room = sink.limit - sink.body->size();
    if (n > room) {
        sink.body->insert(sink.body->end(), data, data + room);
        sink.cut = true;
        return 0;  // stops the transfer; the rest is never read
    }
    sink.body->insert(sink.body->end(), data, data + n);
    return n;
}

// Runs one request to its end. The client by itself looks at the time-out only about once a
// second while nothing moves, so a stall would be noticed up to a second late: the wait for
// the socket here ends when the time-out would run out.
CURLcode perform(CURL* c, Sink& sink) {
    Multi multi(curl_multi_init());
    if (!multi || curl_multi_add_handle(multi.get(), c) != CURLM_OK)
        raise("The HTTPS client could not be started.");
    CURLcode result = CURLE_OK;
    for (;;) {
        int running = 0;
        if (const CURLMcode rc = curl_multi_perform(multi.get(), &running); rc != CURLM_OK) {
            curl_multi_remove_handle(multi.get(), c);
            raise(std::string("The HTTPS client failed: ") + curl_multi_strerror(rc) + ".");
        }
        if (!running) break;
        if (stalled(sink)) {
            result = CURLE_ABORTED_BY_CALLBACK;
            break;
        }
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(
            sink.timeout - (MonotonicClock::now() - sink.last_data));
        const int wait_ms = static_cast<int>(std::clamp<long long>(left.count(), 1, 1000));
        curl_multi_poll(multi.get(), nullptr, 0, wait_ms, nullptr);
    }
    int queued = 0;
    while (const CURLMsg* done = curl_multi_info_read(multi.get(), &queued))
        if (done->msg == CURLMSG_DONE && done->easy_handle == c) result = done->data.result;
    curl_multi_remove_handle(multi.get(), c);
    return result;
}

void set(CURLcode rc) {
    if (rc != CURLE_OK)
        raise(std::string("The HTTPS client could not be set up: ") + curl_easy_strerror(rc) + ".");
}

}  // namespace

std::string https_client_version() {
    const curl_version_info_data* curl = curl_version_info(CURLVERSION_NOW);
    std::string text = std::string("libcurl ") + curl->version;
    if (curl->ssl_version) text += std::string(" (") + curl->ssl_version + ")";
    return text;
}

std::vector<std::uint8_t> fetch(const std::string& url, std::chrono::milliseconds timeout,
                                std::size_t limit) {
    require_https(url);
    global_init();

    // The address of each hop; declared first so that it outlives the handle that refers to it.
    std::unique_ptr<CURLU, decltype(&curl_url_cleanup)> target(curl_url(), curl_url_cleanup);
    if (!target) raise("The HTTPS client could not be set up.");
    Easy easy(curl_easy_init());
    if (!easy) raise("The HTTPS client could not be started.");
    CURL* c = easy.get();

    HeaderList headers;
    for (const std::string& h :
         {std::string("User-Agent: ") + FETCH_USER_AGENT, std::string("Accept: ") + FETCH_ACCEPT}) {
        curl_slist* grown = curl_slist_append(headers.get(), h.c_str());
        if (!grown) raise("The HTTPS client could not be set up.");
        headers.release();
        headers.reset(grown);
    }

    std::vector<std::uint8_t> body;
    Sink sink{c, &body, limit, timeout};
    char error[CURL_ERROR_SIZE] = "";

    // No automatic redirects: each hop is checked here before anything is asked of it.
    set(curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers.get()));
    set(curl_easy_setopt(c, CURLOPT_HTTPGET, 1L));
    set(curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "https"));
    set(curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 0L));
    set(curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L));
    set(curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L));
    set(curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L));
    set(curl_easy_setopt(c, CURLOPT_FAILONERROR, 1L));
    set(curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(timeout.count())));
    set(curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L));
    set(curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, &on_progress));
    set(curl_easy_setopt(c, CURLOPT_XFERINFODATA, &sink));
    set(curl_easy_setopt(c, CURLOPT_PREREQFUNCTION, &on_connected));
    set(curl_easy_setopt(c, CURLOPT_PREREQDATA, &sink));
    set(curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, &on_header));
    set(curl_easy_setopt(c, CURLOPT_HEADERDATA, &sink));
    set(curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, &on_data));
    set(curl_easy_setopt(c, CURLOPT_WRITEDATA, &sink));
    set(curl_easy_setopt(c, CURLOPT_ERRORBUFFER, error));
    // The library's fixed bundle path would hide a bundle chosen through the environment.
    for (const char* name : {"SSL_CERT_FILE", "CURL_CA_BUNDLE"}) {
        if (const char* bundle = std::getenv(name); bundle && *bundle) {
            set(curl_easy_setopt(c, CURLOPT_CAINFO, bundle));
            break;
        }
    }

    std::string address = url;
    for (int hop = 0;; ++hop) {
        // The request carries no credentials, even where an address names some.
        if (const CURLUcode bad = curl_url_set(target.get(), CURLUPART_URL, address.c_str(), 0))
            raise(std::string("The address cannot be used: ") + curl_url_strerror(bad) + ".");
        curl_url_set(target.get(), CURLUPART_USER, nullptr, 0);
        curl_url_set(target.get(), CURLUPART_PASSWORD, nullptr, 0);
        set(curl_easy_setopt(c, CURLOPT_CURLU, target.get()));
        body.clear();
        sink.first = true;
        sink.keep = false;
        sink.cut = false;
        sink.stalled = false;
        sink.last_data = MonotonicClock::now();
        error[0] = '\0';

        const CURLcode rc = perform(c, sink);
        if (sink.stalled) raise_stalled(timeout);
        if (rc != CURLE_OK && !(rc == CURLE_WRITE_ERROR && sink.cut))
            raise(error[0] ? std::string(error) : std::string(curl_easy_strerror(rc)));

        long status = 0;
        curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
        if (status >= 200 && status < 300) return body;

        char* next = nullptr;
        curl_easy_getinfo(c, CURLINFO_REDIRECT_URL, &next);
        if (status >= 300 && status < 400 && next) {
            check_redirect(next, hop);
            address = next;
            continue;
        }
        // Answers at 400 and above fail inside the client; this is what is left (1xx, 3xx
        // without a place to go), described the same way.
        raise_status(status);
    }
}

}  // namespace zemro::update
