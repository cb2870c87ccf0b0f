// The background thread that receives the server's lines and files them.
#pragma once

// Thread entry; returns once the stop signal is raised.
void Stream_Reader();
