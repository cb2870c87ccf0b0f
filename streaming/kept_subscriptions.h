// The subscription lines a connection was given, kept so that a new
// connection can be given them again. Pure: no socket, clock or lock inside.
#pragma once

#include <cstddef>

// Holds the longest subscription line the limits allow (43 bytes) and its NUL.
constexpr std::size_t Subscription_Line_Size = 64;
// The most lines kept; beyond it the oldest is forgotten.
constexpr std::size_t Kept_Subscription_Limit = 1024;
// Room for every kept line one after another, as a new connection is given them.
constexpr std::size_t Kept_Text_Size = Kept_Subscription_Limit * Subscription_Line_Size;

// Distinct lines, oldest first. A line is due while the connection being
// given the kept lines has not been handed it yet.
struct Kept_Subscriptions {
  std::size_t count = 0;
  std::size_t length[Kept_Subscription_Limit];
  bool due[Kept_Subscription_Limit];
  char line[Kept_Subscription_Limit][Subscription_Line_Size];
};

// Keeps a line of length bytes (less than Subscription_Line_Size) as the
// newest, and due; a line kept already moves to the newest end instead.
void Keep_Subscription(Kept_Subscriptions& kept, const char* line, std::size_t length);

// Makes every kept line due, for a new connection.
void Make_All_Due(Kept_Subscriptions& kept);

// Copies the due lines, oldest first, one after another into text (of
// Kept_Text_Size bytes), and makes them no longer due; returns their length,
// 0 when none was due.
std::size_t Take_Due_Lines(Kept_Subscriptions& kept, char* text);

void Forget_Subscriptions(Kept_Subscriptions& kept);
