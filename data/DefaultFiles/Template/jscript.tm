for|for loop over an array
=for (let i = 0; i < |.length; i++) {
=	
=}
fori|for...in loop
=for (const key in |) {
=	
=}
func|function declaration
=function |() {
=	
=}
if|if statement
=if (|) {
=	
=}
try|try...catch
=try {
=	|
=} catch (e) {
=	
=}
log|console.log
=console.log(|);
