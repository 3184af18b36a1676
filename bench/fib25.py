# The same naive Fibonacci as fib25.bat, for comparing whole-process times.
def fib(n):
    return n if n < 2 else fib(n - 1) + fib(n - 2)

print(fib(25))
