// Prints a greeting for each name given on the command line.
const names = process.argv.slice(2);
for (const name of names.length ? names : ["world"]) {
    console.log(`Hello, ${name}!`);
}
