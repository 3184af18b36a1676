// Console program: stands in for the window front end until it exists.
int main() { return 0; }
