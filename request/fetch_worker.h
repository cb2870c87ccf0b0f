// The request build's background thread.
#pragma once

// Takes the oldest pending request, fetches it and files the answer, one
// request per pass with a pause after every pass, until the stop signal.
void Fetch_Worker();

struct Keyed_Record;

// Test seam: tests call it directly. Fetches one request and files its result
// under the request's key: the answer, or the no-data text when the exchange
// failed or its answer could not be kept. Nothing is filed when unload cut the
// exchange short, or when memory fails for the filing itself.
void Fetch(Keyed_Record* request);
