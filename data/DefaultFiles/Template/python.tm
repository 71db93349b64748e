def|function definition
=def |():
=	pass
class|class definition
=class |:
=	def __init__(self):
=		pass
main|main guard
=if __name__ == "__main__":
=	main()|
