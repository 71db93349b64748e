html5|HTML5 page
=<!DOCTYPE html>
=<html lang="en">
=<head>
=	<meta charset="utf-8">
=	<title>|</title>
=</head>
=<body>
=
=</body>
=</html>
a|link
=<a href="|"></a>
img|image
=<img src="|" alt="">
script|script element
=<script src="|"></script>
