// The subscription lines a connection was given, kept so that a new
// connection can be given them again. Pure: no socket, clock or lock inside.
#pragma once

#include <cstddef>

// Holds the longest subscription line the limits allow (43 bytes) and its NUL.
constexpr std::size_t Subscription_Line_Size = 64;
// The most lines kept; beyond it the oldest is forgotten.
constexpr std::size_t Kept_Subscription_Limit = 1024;

// Distinct lines, oldest first.
struct Kept_Subscriptions {
  std::size_t count = 0;
  std::size_t length[Kept_Subscription_Limit];
  char line[Kept_Subscription_Limit][Subscription_Line_Size];
};

// Keeps a line of length bytes (less than Subscription_Line_Size) as the
// newest; a line kept already moves to the newest end instead.
void Keep_Subscription(Kept_Subscriptions& kept, const char* line, std::size_t length);

void Forget_Subscriptions(Kept_Subscriptions& kept);
