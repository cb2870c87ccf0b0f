// The request build's background thread.
#pragma once

// Takes the oldest pending request, fetches it and files the answer, one
// request per pass with a pause after every pass, until the stop signal.
void Fetch_Worker();
