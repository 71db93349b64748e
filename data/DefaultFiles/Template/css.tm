rule|style rule
=| {
=	
=}
media|media query
=@media (max-width: |px) {
=	
=}
